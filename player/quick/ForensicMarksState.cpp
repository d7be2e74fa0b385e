/*
 * Two repeating timers drive the marks between lessonStarted and lessonStopped. One steps the
 * moving mark through a fixed table of places; the other starts a coroutine that carries the
 * colour strip across the picture in two timed steps. Both announce their changes through the one
 * signal changed, on which QML reads the bound properties again.
 */
#include "ForensicMarksState.h"

#include "LeakColorCode.h"
#include "PlayerLogging.h"

#include <QColor>
#include <QCoroTimer>
#include <QDateTime>
#include <QPointer>

#include <array>

namespace lms {

namespace {

struct Alignment {
    double x;
    double y;
};

// Indexed by m_markSlot without a bounds check. The length 7 is repeated as the modulus in
// lessonStarted and advanceMark, so all three must change together.
constexpr std::array<Alignment, 7> kMarkPlaces{{
    {0.0, 0.0},
    {-0.55, -0.35},
    {0.55, -0.28},
    {-0.45, 0.38},
    {0.5, 0.42},
    {0.0, -0.5},
    {0.0, 0.48},
}};

QCoro::Task<void> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace

ForensicMarksState::ForensicMarksState(qint64 accountId, const QString &phone, const QString &name, QObject *parent)
    : ForensicMarksState(accountId, phone, name, Options{}, parent)
{
}

ForensicMarksState::ForensicMarksState(qint64 accountId, const QString &phone, const QString &name, Options options,
                                       QObject *parent)
    : QObject(parent), m_accountId(accountId), m_markText(phone + QStringLiteral(" • ") + name),
      m_options(std::move(options))
{
    m_moveTimer.setInterval(m_options.moveInterval);
    m_flipTimer.setInterval(m_options.flipInterval);
    connect(&m_moveTimer, &QTimer::timeout, this, &ForensicMarksState::advanceMark);
    connect(&m_flipTimer, &QTimer::timeout, this, [this] {
        // The guarded pointer is a parameter, not a capture: the coroutine's frame keeps its
        // parameters, while captures would die with this temporary lambda.
        [](QPointer<ForensicMarksState> self) -> QCoro::Task<void> { co_await self->flipLeakBarEdge(); }(this);
    });
    m_colors = LeakColorCode::encodeColors(m_accountId);
}

QVariantList ForensicMarksState::colors() const
{
    QVariantList list;
    for (const QColor &colour : m_colors) {
        list.append(colour);
    }
    return list;
}

double ForensicMarksState::markX() const
{
    return kMarkPlaces[static_cast<std::size_t>(m_markSlot)].x;
}

double ForensicMarksState::markY() const
{
    return kMarkPlaces[static_cast<std::size_t>(m_markSlot)].y;
}

void ForensicMarksState::lessonStarted()
{
    const QDateTime now = m_options.localNow();
    m_colors = LeakColorCode::encodeColors(m_accountId);
    // At 10:20:45.123 the odd 123 ms gives edge 1.0, and 45 % 7 gives place 3, at (-0.45, 0.38).
    m_leakBarEdge = now.time().msec() % 2 == 1 ? 1.0 : 0.0;
    m_markSlot = now.time().second() % 7;
    m_moveTimer.start();
    m_flipTimer.start();
    emit changed();
}

void ForensicMarksState::lessonStopped()
{
    m_moveTimer.stop();
    m_flipTimer.stop();
}

void ForensicMarksState::advanceMark()
{
    m_markSlot = (m_markSlot + 1) % 7;
    emit changed();
}

QCoro::Task<void> ForensicMarksState::flipLeakBarEdge()
{
    // A flip begun halfway through another would read 0.5 and always choose 0.0 as its target.
    if (m_flipping) {
        co_return;
    }
    // The object may be destroyed during either pause, so members are touched again only after
    // this pointer is checked.
    QPointer<ForensicMarksState> self(this);
    m_flipping = true;
    const double target = m_leakBarEdge < 0.5 ? 1.0 : 0.0;
    // Through the middle of the picture on the way to the other edge.
    m_leakBarEdge = 0.5;
    emit changed();
    co_await pause(m_options.flipToMiddle);
    if (!self) {
        co_return;
    }
    m_leakBarEdge = target;
    emit changed();
    co_await pause(m_options.flipToEdge);
    if (!self) {
        co_return;
    }
    m_flipping = false;
}

} // namespace lms
