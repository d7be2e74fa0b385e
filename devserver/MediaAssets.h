#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

// Generated content: lesson videos (ffmpeg), PDFs (Qt's PDF writer), covers and a voice clip.
// Nothing of it is committed; it is made into the data folder when missing.
namespace lms::dev::media {

struct LessonMedia {
    QString file;
    int seconds;
    bool mpegTs;
};
const QList<LessonMedia> &lessonMedia();

// Generates every missing lesson video into dir; answers an error text or empty.
QString generateLessonMedia(const QString &dir, const QString &fontDir);
// Copies from the prebuilt cache what is missing in dir, then generates the rest.
QString ensureLessonMedia(const QString &dir, const QString &cacheDir, const QString &fontDir);

void loadFonts(const QString &fontDir);
QByteArray coverJpeg(const QString &title, const QString &subtitle, const QColor &color, int width, int height);
QByteArray pdfDocument(const QString &title, const QStringList &paragraphs);
// A short sine tone as 16-bit mono WAV.
QByteArray voiceWav(int milliseconds, int frequency);

} // namespace lms::dev::media
