#pragma once

#include <QList>
#include <QString>

#include <chrono>

// Texts of the player's controls and questions.
namespace lms::PlayerFormat {

// One time of the control bar in the form the duration needs: "mm:ss" up to an hour,
// "hh:mm:ss" up to a day, "ddd:hh:mm:ss" beyond.
QString controlTime(std::chrono::milliseconds time, std::chrono::milliseconds duration);
// "position / duration" as the control bar shows it.
QString positionText(std::chrono::milliseconds position, std::chrono::milliseconds duration);
// The seek bar's value for a screen reader: "position از duration", or nothing while the
// duration is unknown.
QString seekValueText(std::chrono::milliseconds position, std::chrono::milliseconds duration);

// The speeds the chips offer, in order.
const QList<double> &speeds();
// "1x" for 1.0, otherwise one decimal and "x" ("1.5x", "2.0x").
QString speedLabel(double speed);
// A chip is selected when the rate is within 0.05 of its speed.
bool speedSelected(double rate, double speed);

QString resumeTitle();
// The resume question's body for a position in whole seconds.
QString resumeBody(qint64 seconds);
QString resumeContinueLabel();
QString resumeRestartLabel();

} // namespace lms::PlayerFormat
