#pragma once

#include <QCoroTask>
#include <QString>

#include <utility>
#include <vector>

namespace lms {

class PlaybackEngine;

using EngineSetting = std::pair<QString, QString>;

// Tuning for fast start and small buffers over the stream proxy. A refused one ends the list.
const std::vector<EngineSetting> &lessonTuningProperties();
// Picture settings that cheap hardware may refuse. A refused one ends this list.
const std::vector<EngineSetting> &lessonPictureProperties();

// Sets the properties of a new lesson in order, each waited for: the tuning list, then the
// picture list (only when the tuning list went through), then the MPEG-TS demuxer when the
// session says so (a refusal of it is ignored). Never throws: every refusal is logged.
QCoro::Task<void> applyLessonProperties(PlaybackEngine &engine, bool isMpegTs);

} // namespace lms
