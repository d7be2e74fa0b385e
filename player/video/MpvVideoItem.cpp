/*
 * Draws an MpvEngine's video into a framebuffer that Qt Quick shows as an item. The item lives on
 * the GUI thread and the renderer on the render thread; they meet in synchronize, where the
 * renderer takes over the engine's core, the open generation and the relay. In the other direction
 * everything passes through the relay as queued calls: mpv's redraw requests, drawn frames, and
 * the creation or end of the render context. The renderer shares ownership of the core, so the mpv
 * handle outlives the render context made on it.
 */
#include "MpvVideoItem.h"

#include "MpvCore.h"
#include "MpvEngine.h"
#include "PlayerLogging.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>

#include <mpv/render_gl.h>
#include <mutex>

namespace lms {

namespace {

// mpv looks up OpenGL functions by name through this; it needs a context current on the calling
// thread and answers null without one.
void *procAddress(void * /*context*/, const char *name)
{
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    return gl != nullptr ? reinterpret_cast<void *>(gl->getProcAddress(name)) : nullptr;
}

} // namespace

// Carries mpv's redraw requests and the renderer's reports from the render thread (or mpv's
// threads) to the item on the GUI thread. The item detaches itself when it dies; the renderer
// frees its render context, which ends mpv's callbacks, before it lets go of the relay.
class MpvRedrawRelay {
public:
    explicit MpvRedrawRelay(MpvVideoItem *item) : m_item(item) { }

    void detach()
    {
        const std::lock_guard lock(m_mutex);
        m_item = nullptr;
    }

    void requestUpdate()
    {
        const std::lock_guard lock(m_mutex);
        if (m_item != nullptr) {
            // Posted under the lock, so the item cannot get past detach in its destructor while
            // the call is being queued.
            QMetaObject::invokeMethod(m_item, &QQuickItem::update, Qt::QueuedConnection);
        }
    }

    void frameDrawn(quint64 generation)
    {
        const std::lock_guard lock(m_mutex);
        if (m_item != nullptr) {
            QMetaObject::invokeMethod(
                m_item, [item = m_item, generation] { item->frameDrawn(generation); }, Qt::QueuedConnection);
        }
    }

    void renderContextChanged(bool attached)
    {
        const std::lock_guard lock(m_mutex);
        if (m_item != nullptr) {
            QMetaObject::invokeMethod(
                m_item, [item = m_item, attached] { item->renderContextChanged(attached); }, Qt::QueuedConnection);
        }
    }

private:
    std::mutex m_mutex;
    MpvVideoItem *m_item;
};

namespace {

class MpvRenderer : public QQuickFramebufferObject::Renderer {
public:
    ~MpvRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        // The GUI thread waits while this runs: the item and its engine can be read safely.
        auto *video = static_cast<MpvVideoItem *>(item);
        m_relay = video->relay();
        MpvEngine *engine = video->mpvEngine();
        // No engine, or one that does not render to the view, counts as no core, which makes the
        // lines below free the current context.
        std::shared_ptr<MpvCore> core = engine != nullptr && engine->rendersToView() ? engine->core() : nullptr;
        if (core != m_core) {
            // The old context belongs to the old handle, so it must go before the new core is
            // stored; freeContext also clears m_core.
            freeContext();
            m_core = std::move(core);
        }
        // Copied here because render runs while the GUI thread may be changing the engine. A frame
        // report carries this number even if another open has begun by the time it is delivered.
        m_generation = engine != nullptr ? engine->openGeneration() : 0;
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        ensureContext();
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        ensureContext();
        QOpenGLFramebufferObject *target = framebufferObject();
        if (m_context == nullptr || target == nullptr) {
            return;
        }
        bool newPicture = false;
        // The update flags and the info on the next frame are read before drawing, since the
        // render call below consumes that frame.
        if ((mpv().render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) != 0) {
            mpv_render_frame_info info{};
            if (mpv().render_context_get_info(m_context, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) >= 0) {
                // A repeated drawing of the same picture, for example after a resize, carries the
                // redraw flag and is not reported as a new frame.
                newPicture = (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0
                    && (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0;
            }
        }
        mpv_opengl_fbo fbo{static_cast<int>(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv().render_context_render(m_context, params);
        mpv().render_context_report_swap(m_context);
        // mpv leaves its own OpenGL state behind, which would disturb the scene graph's drawing
        // after this.
        QQuickOpenGLUtils::resetOpenGLState();
        if (newPicture && m_relay) {
            m_relay->frameDrawn(m_generation);
        }
    }

private:
    void ensureContext()
    {
        // Called before every frame, so it returns at once when a context exists, there is no
        // core, or creation already failed for this core.
        if (m_context != nullptr || !m_core || m_failed == m_core.get()) {
            return;
        }
        mpv_opengl_init_params gl{procAddress, nullptr};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (const int rc = mpv().render_context_create(&m_context, m_core->handle(), params); rc < 0) {
            qCWarning(lcPlayer) << "video view: no render context:" << mpv().error_string(rc);
            m_context = nullptr;
            // Not retried for this handle: mpv allows one render context per handle.
            m_failed = m_core.get();
            return;
        }
        mpv().render_context_set_update_callback(
            m_context, [](void *relay) { static_cast<MpvRedrawRelay *>(relay)->requestUpdate(); }, m_relay.get());
        // mpv holds only a raw pointer to the relay; this share keeps it valid even if synchronize
        // replaces m_relay.
        m_callbackRelay = m_relay;
        if (m_relay) {
            m_relay->renderContextChanged(true);
        }
    }

    // Frees the render context (the GL context is current here) before the handle may go.
    void freeContext()
    {
        if (m_context != nullptr) {
            mpv().render_context_free(m_context);
            m_context = nullptr;
            if (m_callbackRelay) {
                m_callbackRelay->renderContextChanged(false);
            }
            m_callbackRelay.reset();
        }
        // Released last: this may be the final share of the core, and mpv requires the render
        // context to be freed before its handle is destroyed.
        m_core.reset();
    }

    std::shared_ptr<MpvCore> m_core;
    std::shared_ptr<MpvRedrawRelay> m_relay;
    // The relay mpv's update callback points at: kept until the context is freed.
    std::shared_ptr<MpvRedrawRelay> m_callbackRelay;
    mpv_render_context *m_context = nullptr;
    const MpvCore *m_failed = nullptr;
    quint64 m_generation = 0;
};

} // namespace

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent), m_relay(std::make_shared<MpvRedrawRelay>(this))
{
}

MpvVideoItem::~MpvVideoItem()
{
    // Waits for a relay call in progress; later ones find no item. The renderer's own report can
    // then no longer arrive, so the engine is told directly below.
    m_relay->detach();
    if (m_engine) {
        m_engine->setViewAttached(false);
    }
}

QObject *MpvVideoItem::engine() const
{
    return m_engineObject;
}

MpvEngine *MpvVideoItem::mpvEngine() const
{
    return m_engine;
}

void MpvVideoItem::setEngine(QObject *engine)
{
    if (engine == m_engineObject) {
        return;
    }
    if (m_engine) {
        disconnect(m_engine, nullptr, this, nullptr);
        m_engine->setViewAttached(false);
    }
    m_engineObject = engine;
    // An object of another type leaves m_engine null: engine() still returns it, but the view has
    // nothing to draw.
    m_engine = qobject_cast<MpvEngine *>(engine);
    if (m_engine) {
        // A released engine's handle goes once the renderer has freed its render context.
        connect(m_engine, &MpvEngine::released, this, &QQuickItem::update);
        connect(m_engine, &QObject::destroyed, this, &QQuickItem::update);
    }
    // Schedules the synchronize in which the renderer swaps cores; the new engine counts as
    // attached only once a context for it is reported.
    update();
    emit engineChanged();
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new MpvRenderer;
}

void MpvVideoItem::frameDrawn(quint64 generation)
{
    // The report was queued, so the engine may have been taken away since the frame was drawn.
    if (m_engine) {
        m_engine->reportFrameRendered(generation);
    }
}

void MpvVideoItem::renderContextChanged(bool attached)
{
    if (m_engine) {
        m_engine->setViewAttached(attached);
    }
}

} // namespace lms
