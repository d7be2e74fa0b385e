/*
 * Samples the window once a second and logs what changed since the previous look. `look` walks the
 * item tree through `lookAt`, which notes new spinners and error texts, then checks snack bars,
 * and last compares the remembered spinners with those just seen. `m_spinners` and `m_messages`
 * carry the memory between looks. Their object pointers serve as keys and are not dereferenced
 * from there, so an object may be destroyed between two looks.
 */
#include "diagnostics/WindowProbe.h"

#include "AppLogging.h"
#include "navigation/AppRouter.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace lms {

namespace {

// "LmsSpinner_QMLTYPE_12" → "LmsSpinner"; plain C++ types keep their names.
QString typeName(const QObject *object)
{
    // A name without the marker gives -1 and is returned whole.
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype cut = name.indexOf(QLatin1String("_QML"));
    return cut > 0 ? name.left(cut) : name;
}

// Compares by prefix because QML adds a numbered suffix to class names, and climbs the base
// classes so that a type derived from the named one counts too.
bool isType(const QObject *object, QLatin1String name)
{
    for (const QMetaObject *meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
        if (QLatin1String(meta->className()).startsWith(name)) {
            return true;
        }
    }
    return false;
}

// Shown to the student: visible with its parents, not faded out, and inside the window.
bool isShown(const QQuickItem *item)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return false;
    }
    // `isVisible` already covers the parents, but `opacity` is the item's own value, so a
    // faded-out page is found only by climbing.
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (at->opacity() <= 0.01) {
            return false;
        }
    }
    const QRectF box = item->mapRectToScene(item->boundingRect());
    const QQuickWindow *window = item->window();
    return window != nullptr && box.intersects(QRectF(0, 0, window->width(), window->height()));
}

// The QML types from the window down to the item, e.g. "StudentShell>CatalogPage>PageBodyLoading".
QString pathOf(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *at = item; at != nullptr; at = at->parentItem()) {
        if (QLatin1String(at->metaObject()->className()).contains(QLatin1String("_QML"))) {
            // The climb goes from the item upwards, so prepending puts the outermost type first.
            names.prepend(typeName(at));
        }
    }
    return names.join(QLatin1Char('>'));
}

} // namespace

WindowProbe::WindowProbe(QQuickWindow &window, int stuckSeconds) : m_window(&window), m_stuckMs(stuckSeconds * 1000)
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &WindowProbe::look);
    m_timer.start();
    qCInfo(lcProbe) << "watching the window; a spinner is stuck after" << stuckSeconds << "s";
}

std::unique_ptr<WindowProbe> WindowProbe::fromEnvironment(QQuickWindow &window)
{
    // `ok` stays false for an unset variable or one that is not a whole number; zero and negative
    // values give no probe either.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("LMS_WINDOW_PROBE", &ok);
    if (!ok || seconds <= 0) {
        return nullptr;
    }
    return std::make_unique<WindowProbe>(window, seconds);
}

void WindowProbe::followRouter(AppRouter &router)
{
    // The guarded pointer keeps the lambda from holding on to a destroyed router.
    const auto log = [router = QPointer<AppRouter>(&router)] {
        if (router) {
            qCInfo(lcProbe).noquote() << "route:" << router->location();
        }
    };
    connect(&router, &AppRouter::locationChanged, this, log);
    // Logs the starting location, for which no change signal will come.
    log();
}

void WindowProbe::look()
{
    if (!m_window || !m_window->contentItem()) {
        return;
    }
    QSet<const QObject *> spinners;
    lookAt(m_window->contentItem(), spinners);
    // Popups (snack bars) are objects beside the items, not in the item tree.
    const QList<QObject *> objects = m_window->findChildren<QObject *>();
    for (QObject *object : objects) {
        if (isType(object, QLatin1String("LmsSnackBar")) && object->property("opened").toBool()) {
            noteMessage(object, object->property("message").toString());
        } else if (isType(object, QLatin1String("LmsSnackBar"))) {
            // Forgetting a closed snack bar lets the same text be logged again when it next opens.
            m_messages.remove(object);
        }
    }
    // The `reported` flag gives one "stuck" line per stay, and a "gone" line only after it. With a
    // limit of 30, a spinner gone after 12 seconds is dropped silently. One that is hidden during
    // a look loses its entry, so its time starts again from zero.
    for (auto it = m_spinners.begin(); it != m_spinners.end();) {
        if (spinners.contains(it.key())) {
            if (!it->reported && it->since.elapsed() >= m_stuckMs) {
                it->reported = true;
                qCWarning(lcProbe).noquote() << "spinner stuck" << it->since.elapsed() / 1000 << "s:" << it->where;
            }
            ++it;
        } else {
            if (it->reported) {
                qCInfo(lcProbe).noquote() << "spinner gone after" << it->since.elapsed() / 1000 << "s:" << it->where;
            }
            // `erase` returns the next entry, so the iterator is advanced here or above, not in
            // both places.
            it = m_spinners.erase(it);
        }
    }
}

void WindowProbe::lookAt(QQuickItem *item, QSet<const QObject *> &spinners)
{
    // In Qt Quick the children of an invisible item are invisible too, so the whole branch can be
    // skipped.
    if (!item->isVisible()) {
        return;
    }
    if (isType(item, QLatin1String("LmsSpinner")) && isShown(item)) {
        spinners.insert(item);
        // The clock starts at the first sighting and must not restart on later looks. The path is
        // stored now because the item may no longer exist when the "gone" line is written.
        if (!m_spinners.contains(item)) {
            Shown shown;
            shown.since.start();
            shown.where = pathOf(item);
            m_spinners.insert(item, shown);
        }
    } else if (isType(item, QLatin1String("AppErrorText"))) {
        const QString text = item->property("message").toString();
        if (isShown(item) && !text.isEmpty()) {
            noteMessage(item, text);
        } else {
            // Once the error is cleared or out of sight, the same text counts as new when it
            // returns.
            m_messages.remove(item);
        }
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        lookAt(child, spinners);
    }
}

// Called on every look while a message is up, so an unchanged text from the same source is dropped
// here. Line breaks are escaped to keep one message on one log line.
void WindowProbe::noteMessage(const QObject *source, const QString &text)
{
    auto found = m_messages.find(source);
    if (found != m_messages.end() && *found == text) {
        return;
    }
    m_messages.insert(source, text);
    qCInfo(lcProbe).noquote() << "message shown:" << QString(text).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace lms
