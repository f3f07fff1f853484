#include "playback/engine/mpv_software_renderer.h"

#include "platform/debug/debug_log.h"
#include "playback/engine/mpv_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

namespace tesk {

namespace {

void announceFrame(void *context)
{
    // On one of mpv's threads: only queue the signal. Callbacks stop once the render
    // context is freed, and a queued one dies with the renderer.
    auto *renderer = static_cast<MpvSoftwareRenderer *>(context);
    QMetaObject::invokeMethod(renderer, &MpvSoftwareRenderer::frameReady, Qt::QueuedConnection);
}

} // namespace

MpvSoftwareRenderer::MpvSoftwareRenderer(MpvPlayer *player, QObject *parent)
    : QObject(parent)
    , m_player(player)
{
    if (!player || !player->engine())
        return;
    const char *apiType = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(apiType)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = mpv_render_context_create(&m_context, player->engine()->handle(), params);
    if (rc < 0) {
        m_context = nullptr;
        DebugLog::line(QStringLiteral("[Player]"),
                       QStringLiteral("no software render context: ") + QString::fromUtf8(mpv_error_string(rc)));
        player->setVideoOutputState(MpvVideoOutputState::None);
        return;
    }
    m_engine = player->engine();
    mpv_render_context_set_update_callback(m_context, &announceFrame, this);
    player->setVideoOutputState(MpvVideoOutputState::Ready);
}

MpvSoftwareRenderer::~MpvSoftwareRenderer()
{
    if (m_context)
        mpv_render_context_free(m_context); // before the core, which m_engine keeps alive
    if (m_player)
        m_player->setVideoOutputState(MpvVideoOutputState::None);
}

QImage MpvSoftwareRenderer::renderFrame(const QSize &size)
{
    if (!m_context || size.isEmpty())
        return {};
    // "rgb0" is R, G, B and one unused byte per pixel in memory order: RGBX8888.
    QImage image(size, QImage::Format_RGBX8888);
    image.fill(Qt::black);
    int dimensions[2] = {size.width(), size.height()};
    size_t stride = size_t(image.bytesPerLine());
    const char *format = "rgb0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, dimensions},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_update(m_context);
    if (mpv_render_context_render(m_context, params) < 0)
        return {};
    return image;
}

} // namespace tesk
