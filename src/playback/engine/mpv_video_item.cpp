#include "playback/engine/mpv_video_item.h"

#include "platform/debug/debug_log.h"
#include "playback/engine/mpv_player.h"
#include "platform/async/async.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <QtGui/qguiapplication_platform.h>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace tesk {

// mpv announces new frames on one of its own threads. The item may be deleted on the
// GUI thread while its render context (and so the callback) lives on until the
// render thread frees it; the relay lets the callback reach the item only while it
// exists.
struct MpvUpdateRelay {
    std::mutex mutex;
    MpvVideoItem *item = nullptr;
};

// The render context one renderer made, touched only on the render thread. Shared
// with the item so that, when the item leaves the scene, a render job frees it
// between frames: the scene graph deletes the renderer during its sync, when the
// GUI thread is blocked, and freeing a context waits for the core.
struct MpvRenderSlot {
    mpv_render_context *context = nullptr;
    MpvEngineRef engine; // keeps the core alive until the context is freed
    std::shared_ptr<MpvUpdateRelay> relay;
    // Set on the GUI thread (never during a sync) once a render job will free the context.
    std::atomic<bool> releasedByJob{false};
};

namespace {

std::function<void()> &renderContextFreedHook()
{
    static std::function<void()> hook;
    return hook;
}

// Render thread, with the window's OpenGL context current.
void releaseRenderContext(MpvRenderSlot &slot)
{
    if (slot.context) {
        // Must go before the core does; slot.engine keeps the core alive until here.
        mpv_render_context_free(slot.context);
        slot.context = nullptr;
        if (renderContextFreedHook())
            renderContextFreedHook()();
    }
    slot.relay.reset();
    slot.engine.reset();
}

// Frees a render context on the render thread at its first moment between frames.
class RenderContextRelease final : public QRunnable {
public:
    explicit RenderContextRelease(std::shared_ptr<MpvRenderSlot> slot)
        : m_slot(std::move(slot))
    {
        m_slot->releasedByJob = true;
    }
    ~RenderContextRelease() override
    {
        // Dropped unrun (a window that is not shown): the renderer frees it when the
        // scene graph deletes it.
        if (!m_ran)
            m_slot->releasedByJob = false;
    }
    void run() override
    {
        m_ran = true;
        releaseRenderContext(*m_slot);
    }

private:
    std::shared_ptr<MpvRenderSlot> m_slot;
    bool m_ran = false;
};

void requestRepaint(void *context)
{
    auto *relay = static_cast<MpvUpdateRelay *>(context);
    std::lock_guard lock(relay->mutex);
    if (relay->item)
        QMetaObject::invokeMethod(relay->item, &QQuickItem::update, Qt::QueuedConnection);
}

// mpv's OpenGL renderer turns dithering off when it sets itself up and assumes it stays
// off; the scene graph draws with the context's default (on) and never sets it. Left
// off, the next frame's every scene-graph draw needs its pipeline rebuilt for the
// changed state: on a software rasterizer a shader compile per kind of draw, hundreds
// of milliseconds the UI thread waits for at its next sync. Each mpv call runs with
// mpv's setting and leaves the scene graph's behind.
class MpvGlStateScope {
public:
    MpvGlStateScope()
        : m_gl(QOpenGLContext::currentContext()->functions()),
          m_dither(m_gl->glIsEnabled(GL_DITHER))
    {
        m_gl->glDisable(GL_DITHER);
    }
    ~MpvGlStateScope()
    {
        if (m_dither)
            m_gl->glEnable(GL_DITHER);
    }
    MpvGlStateScope(const MpvGlStateScope &) = delete;
    MpvGlStateScope &operator=(const MpvGlStateScope &) = delete;

private:
    QOpenGLFunctions *m_gl;
    GLboolean m_dither;
};

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

// Lives on the scene graph's render thread, with the window's OpenGL context current
// in every call. Calls nothing of libmpv but the mpv_render_* functions, as mpv asks
// of a render thread.
class MpvVideoRenderer final : public QQuickFramebufferObject::Renderer {
public:
    explicit MpvVideoRenderer(std::shared_ptr<MpvRenderSlot> slot)
        : m_slot(std::move(slot))
    {
    }
    ~MpvVideoRenderer() override
    {
        if (!m_slot->releasedByJob)
            releaseRenderContext(*m_slot);
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    // Runs while the GUI thread is blocked, so the item may be read here. Only notes
    // what the item wants: freeing or creating a render context waits for the core,
    // which must not hold the GUI thread, so that happens in render().
    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        if (video->m_attachment == m_wantedAttachment)
            return;
        m_wantedAttachment = video->m_attachment;
        m_wantedEngine = video->m_player ? video->m_player->engine() : MpvEngineRef();
        m_wantedRelay = video->m_relay;
    }

    void render() override
    {
        if (m_wantedAttachment != m_attachment)
            switchContext();
        QOpenGLFramebufferObject *target = framebufferObject();
        if (!m_slot->context || !target) {
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        mpv_opengl_fbo fbo{int(target->handle()), target->width(), target->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        {
            const MpvGlStateScope mpvState;
            mpv_render_context_render(m_slot->context, params);
        }
        // mpv leaves its own GL state behind; the scene graph expects its own.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    // On the render thread outside the scene graph's sync, the GUI thread running on.
    void switchContext()
    {
        releaseRenderContext(*m_slot);
        m_attachment = m_wantedAttachment;
        MpvEngineRef engine = std::exchange(m_wantedEngine, MpvEngineRef());
        if (engine)
            createContext(std::move(engine), m_wantedRelay);
    }

    void createContext(MpvEngineRef engine, std::shared_ptr<MpvUpdateRelay> relay)
    {
        mpv_opengl_init_params glInit{&glProcAddress, nullptr};
        const char *apiType = MPV_RENDER_API_TYPE_OPENGL;
        QList<mpv_render_param> params = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(apiType)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        };
#if QT_CONFIG(xcb)
        // With the X11 display mpv can hand hardware-decoded frames to OpenGL directly.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (x11->display())
                params.append(mpv_render_param{MPV_RENDER_PARAM_X11_DISPLAY, x11->display()});
        }
#endif
        params.append(mpv_render_param{MPV_RENDER_PARAM_INVALID, nullptr});

        mpv_render_context *context = nullptr;
        int rc = 0;
        {
            const MpvGlStateScope mpvState;
            rc = mpv_render_context_create(&context, engine->handle(), params.data());
        }
        if (rc >= 0) {
            m_slot->context = context;
            m_slot->engine = std::move(engine);
            m_slot->relay = std::move(relay);
            mpv_render_context_set_update_callback(context, &requestRepaint, m_slot->relay.get());
        }
        // The item may be gone by now: the relay reaches it only while it exists, and
        // its destructor waits for the relay's lock.
        const quint64 attachment = m_attachment;
        std::lock_guard lock(m_wantedRelay->mutex);
        if (MpvVideoItem *video = m_wantedRelay->item)
            QMetaObject::invokeMethod(
                video, [video, attachment, rc] { video->onRenderContextCreated(attachment, rc); },
                Qt::QueuedConnection);
    }

    std::shared_ptr<MpvRenderSlot> m_slot;
    quint64 m_attachment = 0;
    // What the item asked for at the last sync; applied by the next render().
    quint64 m_wantedAttachment = 0;
    MpvEngineRef m_wantedEngine;
    std::shared_ptr<MpvUpdateRelay> m_wantedRelay;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_relay(std::make_shared<MpvUpdateRelay>())
{
    m_relay->item = this;
}

MpvVideoItem::~MpvVideoItem()
{
    releaseRenderSlot();
    {
        std::lock_guard lock(m_relay->mutex);
        m_relay->item = nullptr;
    }
    if (m_player) {
        disconnect(m_player, nullptr, this, nullptr);
        m_player->setVideoOutputState(MpvVideoOutputState::None);
    }
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    // During the sync: the GUI thread is blocked, so the item may be written.
    m_slot = std::make_shared<MpvRenderSlot>();
    return new MpvVideoRenderer(m_slot);
}

void MpvVideoItem::releaseResources()
{
    releaseRenderSlot();
    QQuickFramebufferObject::releaseResources();
}

void MpvVideoItem::releaseRenderSlot()
{
    std::shared_ptr<MpvRenderSlot> slot = std::exchange(m_slot, nullptr);
    if (slot && window())
        window()->scheduleRenderJob(new RenderContextRelease(std::move(slot)), QQuickWindow::NoStage);
}

void MpvVideoItem::setRenderContextFreedHook(std::function<void()> hook)
{
    renderContextFreedHook() = std::move(hook);
}

void MpvVideoItem::setPlayer(MpvPlayer *player)
{
    if (player == m_player)
        return;
    detachPlayer();
    m_player = player;
    ++m_attachment;
    if (player) {
        player->setVideoOutputState(MpvVideoOutputState::Pending);
        applyPictureMode();
        applySubtitleStyle();
        // A player that goes away first leaves a render context behind, which the
        // next sync frees.
        connect(player, &QObject::destroyed, this, [this] {
            ++m_attachment;
            setReady(false);
            update();
            emit playerChanged();
        });
    }
    update();
    emit playerChanged();
}

void MpvVideoItem::setPictureMode(PictureMode mode)
{
    if (mode == m_pictureMode)
        return;
    m_pictureMode = mode;
    applyPictureMode();
    emit pictureModeChanged();
}

void MpvVideoItem::applyPictureMode()
{
    if (!m_player)
        return;
    const bool cover = m_pictureMode == Fill || m_pictureMode == Crop;
    const bool keepAspect = m_pictureMode != Stretch;
    detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("keepaspect"), keepAspect)),
           "video item: keepaspect");
    detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("panscan"), cover ? 1.0 : 0.0)),
           "video item: panscan");
}

void MpvVideoItem::applySubtitleStyle()
{
    const QList<std::pair<QString, QVariant>> style = {
        {QStringLiteral("sub-font-size"), 32},
        {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")},
        {QStringLiteral("sub-back-color"), QStringLiteral("#AA000000")},
        {QStringLiteral("sub-align-x"), QStringLiteral("center")},
        {QStringLiteral("sub-margin-x"), 16},
        {QStringLiteral("sub-margin-y"), 24},
    };
    for (const auto &[name, value] : style)
        detach(discardResult(m_player->setMpvPropertyAsync(name, value)), "video item: subtitle style");
}

void MpvVideoItem::detachPlayer()
{
    setReady(false);
    if (!m_player)
        return;
    disconnect(m_player, nullptr, this, nullptr);
    // Opens held for this output go out now, without picture.
    m_player->setVideoOutputState(MpvVideoOutputState::None);
    m_player = nullptr;
}

void MpvVideoItem::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit renderContextReadyChanged();
}

void MpvVideoItem::onRenderContextCreated(quint64 attachment, int error)
{
    if (attachment != m_attachment || !m_player)
        return;
    if (error < 0) {
        const QString reason = QString::fromUtf8(mpv_error_string(error));
        DebugLog::line(QStringLiteral("[Player]"), QStringLiteral("no video render context: ") + reason);
        m_player->setVideoOutputState(MpvVideoOutputState::None);
        emit renderContextFailed(reason);
        return;
    }
    m_player->setVideoOutputState(MpvVideoOutputState::Ready);
    setReady(true);
}

} // namespace tesk
