/*
 * Produces media for a development server at run time: test-pattern videos encoded by an external
 * ffmpeg process, and covers, PDFs and WAV tones built in memory. The video path starts at
 * ensureLessonMedia, which fills gaps from a cache and then lets generateLessonMedia encode what
 * is still absent, one blocking ffmpeg run per file. A non-empty file counts as finished, so a run
 * that stopped halfway can be continued by calling again. The in-memory builders don't touch that
 * path, but covers and PDFs ask for the Vazirmatn family, so loadFonts has to run before them.
 */
#include "MediaAssets.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTextDocument>
#include <QtEndian>

#include <cmath>

namespace lms::dev::media {

const QList<LessonMedia> &lessonMedia()
{
    static const QList<LessonMedia> list{
        {QStringLiteral("lesson-a.ts"), 40, true},     {QStringLiteral("lesson-b.mp4"), 45, false},
        {QStringLiteral("lesson-c.ts"), 30, true},     {QStringLiteral("lesson-d.mp4"), 35, false},
        {QStringLiteral("lesson-long.ts"), 300, true},
    };
    return list;
}

namespace {

// Encodes one lesson and blocks until ffmpeg exits. An empty return means the finished file is at
// target; otherwise the text says what failed.
QString runFfmpeg(const LessonMedia &media, const QString &target, const QString &fontDir)
{
    const QString font = fontDir + QStringLiteral("/Vazirmatn-Bold.ttf");
    // Burns the running timestamp into the picture, so a seek can be checked by eye. The colon
    // inside pts is escaped because a bare colon separates drawtext options.
    QString drawText = QStringLiteral("drawtext=text='%{pts\\:hms}':x=(w-tw)/2:y=h-th-16:fontsize=30:"
                                      "fontcolor=white:box=1:boxcolor=black@0.65:boxborderw=6");
    if (QFileInfo::exists(font)) {
        drawText.replace(QStringLiteral("drawtext="), QStringLiteral("drawtext=fontfile=%1:").arg(font));
    }
    // ffmpeg writes under a temporary name because callers take any non-empty target for a
    // complete video. An interrupted encode then leaves only a .part file, which -y overwrites
    // next time.
    const QString partial = target + QStringLiteral(".part");
    // Both lavfi sources are endless, so -t after the inputs is what ends the output. At 15 frames
    // per second, -g 30 puts keyframes at most 2 seconds apart, which keeps seeking fine-grained.
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"),        QStringLiteral("-y"),
                     QStringLiteral("-f"),           QStringLiteral("lavfi"),
                     QStringLiteral("-i"),           QStringLiteral("testsrc2=size=320x180:rate=15"),
                     QStringLiteral("-f"),           QStringLiteral("lavfi"),
                     QStringLiteral("-i"),           QStringLiteral("sine=frequency=440:sample_rate=44100"),
                     QStringLiteral("-t"),           QString::number(media.seconds),
                     QStringLiteral("-vf"),          drawText,
                     QStringLiteral("-c:v"),         QStringLiteral("libx264"),
                     QStringLiteral("-preset"),      QStringLiteral("ultrafast"),
                     QStringLiteral("-g"),           QStringLiteral("30"),
                     QStringLiteral("-b:v"),         QStringLiteral("300k"),
                     QStringLiteral("-pix_fmt"),     QStringLiteral("yuv420p"),
                     QStringLiteral("-c:a"),         QStringLiteral("aac"),
                     QStringLiteral("-b:a"),         QStringLiteral("64k")};
    // The container has to be named explicitly, since ffmpeg can't infer it from the .part suffix.
    if (media.mpegTs) {
        args << QStringLiteral("-f") << QStringLiteral("mpegts");
    } else {
        // faststart moves the MP4 index to the front, so a player can begin before it has read the
        // whole file.
        args << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f")
             << QStringLiteral("mp4");
    }
    args << partial;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForStarted(10000)) {
        return QStringLiteral("ffmpeg could not be started (install the ffmpeg package)");
    }
    // No time limit here: a 300-second lesson may take long to encode on a slow machine.
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        QFile::remove(partial);
        return QStringLiteral("ffmpeg failed for %1").arg(media.file);
    }
    // QFile::rename refuses to replace an existing file, and an empty target can still be there
    // because the size check lets it through to this point.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        return QStringLiteral("cannot move %1 into place").arg(media.file);
    }
    return {};
}

} // namespace

QString generateLessonMedia(const QString &dir, const QString &fontDir)
{
    QDir().mkpath(dir);
    for (const LessonMedia &media : lessonMedia()) {
        const QString target = dir + QLatin1Char('/') + media.file;
        // QFileInfo reports size 0 for a missing file too, so one test covers both missing and
        // empty targets.
        if (QFileInfo(target).size() > 0) {
            continue;
        }
        // The first failure ends the loop. Videos finished before it stay in dir and are skipped
        // on the next call.
        if (QString error = runFfmpeg(media, target, fontDir); !error.isEmpty()) {
            return error;
        }
    }
    return {};
}

QString ensureLessonMedia(const QString &dir, const QString &cacheDir, const QString &fontDir)
{
    QDir().mkpath(dir);
    if (!cacheDir.isEmpty()) {
        for (const LessonMedia &media : lessonMedia()) {
            const QString target = dir + QLatin1Char('/') + media.file;
            const QString cached = cacheDir + QLatin1Char('/') + media.file;
            // An empty cached file is ignored, and an empty target is removed first because
            // QFile::copy doesn't overwrite. Lessons the cache lacks are left to
            // generateLessonMedia below.
            if (QFileInfo(target).size() == 0 && QFileInfo(cached).size() > 0) {
                QFile::remove(target);
                QFile::copy(cached, target);
            }
        }
    }
    return generateLessonMedia(dir, fontDir);
}

void loadFonts(const QString &fontDir)
{
    // These are the two weights the cover uses: bold for the title, regular for the subtitle.
    for (const char *weight : {"Regular", "Bold"}) {
        QFontDatabase::addApplicationFont(fontDir + QStringLiteral("/Vazirmatn-%1.ttf").arg(QLatin1String(weight)));
    }
}

QByteArray coverJpeg(const QString &title, const QString &subtitle, const QColor &color, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, color.lighter(130));
    gradient.setColorAt(1, color.darker(150));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(255, 255, 255, 40));
    // Draws 45-degree stripes from the bottom edge up to the right. Starting at -height covers the
    // top left corner too: for a 320x180 cover, i runs from -180 to 288, giving 14 lines.
    for (int i = -height; i < width; i += 36) {
        painter.drawLine(i, height, i + height, 0);
    }
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Vazirmatn"));
    font.setBold(true);
    // Text sizes and margins scale with the image. A 320x180 cover gets a 20-pixel title, an
    // 11-pixel subtitle and a text area of 276x120.
    font.setPixelSize(height / 9);
    painter.setFont(font);
    const QRect textArea = image.rect().adjusted(width / 14, height / 6, -width / 14, -height / 6);
    // With a right-to-left layout Qt mirrors AlignRight to the left side; AlignAbsolute keeps it
    // on the physical right.
    painter.drawText(textArea, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextWordWrap, title);
    font.setBold(false);
    font.setPixelSize(height / 16);
    painter.setFont(font);
    painter.drawText(textArea, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignBottom | Qt::TextWordWrap, subtitle);
    // Painting has to be finished before the image is read for encoding.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray pdfDocument(const QString &title, const QStringList &paragraphs)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer while the buffer is still open, so the PDF is
        // complete before bytes is returned.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(96);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Tarnik LMS"));
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Vazirmatn"), 12));
        // Title and paragraphs are escaped because they are placed into markup; a "<" in them
        // would otherwise be read as a tag.
        QString html = QStringLiteral("<div dir='rtl'><h1>%1</h1>").arg(title.toHtmlEscaped());
        // The same paragraphs are repeated under nine numbered headings to give the document
        // length: two paragraphs become 18.
        for (int page = 0; page < 9; ++page) {
            html += QStringLiteral("<h2>بخش %1</h2>").arg(page + 1);
            for (const QString &paragraph : paragraphs) {
                html += QStringLiteral("<p style='line-height:160%'>%1</p>").arg(paragraph.toHtmlEscaped());
            }
        }
        html += QStringLiteral("</div>");
        document.setHtml(html);
        QTextOption option = document.defaultTextOption();
        option.setTextDirection(Qt::RightToLeft);
        document.setDefaultTextOption(option);
        document.print(&writer);
    }
    return bytes;
}

QByteArray voiceWav(int milliseconds, int frequency)
{
    const int rate = 16000;
    // For 500 ms this gives 8000 samples, so 16000 data bytes after a 44-byte header. The product
    // is computed in int, so milliseconds must stay at or below 134217.
    const int samples = rate * milliseconds / 1000;
    QByteArray wav;
    // WAV numbers are little-endian whatever the host's byte order, hence the explicit conversion.
    auto put32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto put16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data chunk header make 36, plus the samples.
    put32(static_cast<quint32>(36 + samples * 2));
    wav.append("WAVEfmt ");
    // The fmt chunk in its fixed order: 16 bytes long, PCM, one channel, sample rate, bytes per
    // second, bytes per sample frame, bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(rate);
    put32(rate * 2);
    put16(2);
    put16(16);
    wav.append("data");
    put32(static_cast<quint32>(samples * 2));
    for (int i = 0; i < samples; ++i) {
        // Fades in and out over 800 samples (50 ms) so the tone doesn't click at its ends; sample
        // 400 plays at half strength. Clips under 1600 samples never reach full strength.
        const double envelope = std::min(1.0, std::min(i, samples - i) / 800.0);
        const double value = 0.3 * envelope * std::sin(2.0 * M_PI * frequency * i / rate);
        // The peak is about 9830 of 32767. Going through qint16 first keeps negative samples in
        // two's complement.
        put16(static_cast<quint16>(static_cast<qint16>(value * 32767)));
    }
    return wav;
}

} // namespace lms::dev::media
