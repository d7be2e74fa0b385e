#pragma once

#include <QString>

// Progress of courses and lessons, and the labels pages show for it.
namespace lms::ProgressFormat {

// Rounded percentage of done in total, 0..100; 0 for an empty total.
int coursePercent(qint64 total, qint64 done);
// 100 when completed; an unfinished lesson shows at most 99.
int lessonPercent(qint64 duration, bool completed, qint64 position);
// Where playback resumes: 0 near the start (< 5 s) or within 8 s of the end.
qint64 effectiveResumeSeconds(qint64 duration, bool completed, qint64 position);

QString percentLabel(qint64 percent);
QString courseProgressLine(qint64 completed, qint64 total, qint64 percent);
QString continueFrom(qint64 seconds);
// Whole minutes (not wrapped at an hour), ":", seconds padded to two digits.
QString clock(qint64 seconds);

} // namespace lms::ProgressFormat
