/*
 * Checks where ForensicMarksState puts its moving mark and the edge of its leak bar, and how both
 * change during a lesson. The clock and the intervals come in through Options, so a fixed time
 * gives a known start and short intervals let the timers fire within a test. lessonStarted() picks
 * the start from the clock, and from then on the tests follow the changed signal. That signal
 * covers both mark and edge, so a test that records one of them sets the other's interval to ten
 * minutes where its timer could interfere.
 */
#include "ForensicMarksState.h"
#include "LeakColorCode.h"
#include "SpinWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace lms;
using lms::test::spinFor;
using lms::test::spinUntil;
using std::chrono::milliseconds;

namespace {

// Takes the options by value, so the caller's intervals stay and only the clock is replaced. The
// clock returns the same moment at every call.
std::unique_ptr<ForensicMarksState> marksAt(const QDateTime &now, ForensicMarksState::Options options = {})
{
    options.localNow = [now] { return now; };
    return std::make_unique<ForensicMarksState>(1234, QStringLiteral("09120000000"), QStringLiteral("سارا احمدی"),
                                                options);
}

// Every value the strip's edge takes, in order.
void edgesSeen(ForensicMarksState &marks, std::vector<double> &into)
{
    // marks is sender and context at once, so the connection ends with it, but the vector must
    // live as long as marks does. A mark that moves also emits changed and would add the unchanged
    // edge again.
    QObject::connect(&marks, &ForensicMarksState::changed, &marks, [&] { into.push_back(marks.leakBarEdge()); });
}

TEST(ForensicMarksStateTest, LessonStartPicksEdgeAndPlaceFromTheLocalClock)
{
    struct Case {
        QTime time;
        double edge;
        int slot;
        double x;
        double y;
    };
    // The edge follows from whether the milliseconds are odd, and the place from the seconds
    // modulo 7: 14 gives 0, 59 gives 3 and 8 gives 1.
    const QList<Case> cases{
        {QTime(10, 0, 13, 457), 1.0, 6, 0.0, 0.48}, // odd milliseconds: bottom edge; 13 mod 7 = 6
        {QTime(10, 0, 14, 0), 0.0, 0, 0.0, 0.0},
        {QTime(23, 59, 59, 998), 0.0, 3, -0.45, 0.38},
        {QTime(0, 0, 8, 1), 1.0, 1, -0.55, -0.35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time.toString(QStringLiteral("hh:mm:ss.zzz")).toStdString());
        auto marks = marksAt(QDateTime(QDate(2026, 12, 16), c.time));
        marks->lessonStarted();
        EXPECT_EQ(marks->leakBarEdge(), c.edge);
        EXPECT_EQ(marks->markSlot(), c.slot);
        EXPECT_DOUBLE_EQ(marks->markX(), c.x);
        EXPECT_DOUBLE_EQ(marks->markY(), c.y);
        EXPECT_TRUE(marks->running());
    }
    // The text and the colours are there without lessonStarted(), so the time plays no part here.
    // The first colour has to match the code for 1234, the number marksAt passes in.
    auto marks = marksAt(QDateTime::currentDateTime());
    EXPECT_EQ(marks->markText(), QStringLiteral("09120000000 • سارا احمدی"));
    ASSERT_EQ(marks->colors().size(), 10);
    EXPECT_EQ(marks->colors().front().value<QColor>(), LeakColorCode::encodeColors(1234).front());
}

TEST(ForensicMarksStateTest, MarkMovesThroughTheSevenPlacesUntilTheLessonStops)
{
    ForensicMarksState::Options options;
    options.moveInterval = milliseconds{15};
    options.flipInterval = milliseconds{600'000};
    // Second 12 starts the mark at place 5 (12 mod 7). The moves then go to 6 and wrap round to 0,
    // 1 and 2.
    auto marks = marksAt(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 12, 0)), options);
    marks->lessonStarted();
    ASSERT_EQ(marks->markSlot(), 5);
    QList<int> places;
    QObject::connect(marks.get(), &ForensicMarksState::changed, marks.get(), [&] { places.append(marks->markSlot()); });
    ASSERT_TRUE(spinUntil([&] { return places.size() >= 4; }));
    EXPECT_EQ(places.mid(0, 4), (QList<int>{6, 0, 1, 2}));

    marks->lessonStopped();
    EXPECT_FALSE(marks->running());
    const qsizetype seen = places.size();
    // 100 ms is more than six move intervals of 15 ms, so a timer still running would show up as a
    // new place.
    spinFor(milliseconds{100});
    EXPECT_EQ(places.size(), seen);
}

TEST(ForensicMarksStateTest, FlipPassesTheMiddleAndASecondFlipMeanwhileIsSkipped)
{
    ForensicMarksState::Options options;
    options.flipToMiddle = milliseconds{30};
    options.flipToEdge = milliseconds{30};
    for (const double start : {0.0, 1.0}) {
        SCOPED_TRACE(start);
        // Odd milliseconds start at the bottom edge.
        auto marks = marksAt(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0, start > 0.5 ? 1 : 2)), options);
        marks->lessonStarted();
        ASSERT_EQ(marks->leakBarEdge(), start);
        // Recording begins after the lesson has started, so the start edge is not in the list.
        std::vector<double> edges;
        edgesSeen(*marks, edges);
        bool first = false;
        // The lambda captures nothing and takes references as parameters, because the closure is
        // gone at the end of this statement while the coroutine goes on after its first wait.
        // Parameters live in the coroutine's frame; captures would be left dangling. The dropped
        // task does not stop the coroutine.
        [](ForensicMarksState &m, bool &done) -> QCoro::Task<void> {
            co_await m.flipLeakBarEdge();
            done = true;
        }(*marks, first);
        // Started while the first runs: nothing happens.
        bool second = false;
        [](ForensicMarksState &m, bool &done) -> QCoro::Task<void> {
            co_await m.flipLeakBarEdge();
            done = true;
        }(*marks, second);
        // The skipped flip finishes without a turn of the event loop. It adds nothing to the edges
        // either: from 0.0 they are just 0.5 and 1.0, from 1.0 just 0.5 and 0.0.
        EXPECT_TRUE(second);
        ASSERT_TRUE(spinUntil([&] { return first; }));
        EXPECT_EQ(edges, (std::vector<double>{0.5, 1.0 - start}));
    }
}

TEST(ForensicMarksStateTest, FlipTimerChangesTheEdgeAndThePageMayGoMidFlip)
{
    ForensicMarksState::Options options;
    options.moveInterval = milliseconds{600'000};
    // A whole flip takes about 5 + 5 ms, well inside the 20 ms interval, so one flip is normally
    // over before the next is due. From edge 0.0 two flips give 0.5, 1.0, 0.5, 0.0.
    options.flipInterval = milliseconds{20};
    options.flipToMiddle = milliseconds{5};
    options.flipToEdge = milliseconds{5};
    auto marks = marksAt(QDateTime(QDate(2026, 12, 16), QTime(10, 0, 0, 2)), options);
    marks->lessonStarted();
    std::vector<double> edges;
    edgesSeen(*marks, edges);
    ASSERT_TRUE(spinUntil([&] { return edges.size() >= 4; }));
    EXPECT_EQ(std::vector<double>(edges.begin(), edges.begin() + 4), (std::vector<double>{0.5, 1.0, 0.5, 0.0}));

    // Destroyed while a flip waits for its next step: the flip ends quietly.
    ASSERT_TRUE(spinUntil([&] { return marks->leakBarEdge() == 0.5; }));
    marks.reset();
    // Gives the step that was pending time to come due; a flip that still touched the destroyed
    // object would do so here.
    spinFor(milliseconds{50});
}

} // namespace
