/*
 * Sets two libmpv properties through one guarded helper. The public functions are not coroutines
 * themselves but return the helper's task, so awaiting them waits for the engine's reply.
 */
#include "playback/engine/stream_options.h"

#include "playback/engine/mpv_player.h"

namespace tesk {

namespace {
// Name and value are taken by value, so they stay alive in the coroutine's frame.
QCoro::Task<> setQuietly(MpvPlayer *player, QString name, QString value)
{
    if (!player || !player->isValid())
        co_return;
    // The reply tells whether the engine took it; a refusal is deliberately ignored.
    co_await player->setMpvPropertyAsync(std::move(name), std::move(value));
}
} // namespace

QString StreamOptions::reconnectOptions()
{
    return QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=5");
}

QCoro::Task<> StreamOptions::applyHwdec(MpvPlayer *player, QString value)
{
    return setQuietly(player, QStringLiteral("hwdec"), std::move(value));
}

QCoro::Task<> StreamOptions::applyStreamResilience(MpvPlayer *player)
{
    return setQuietly(player, QStringLiteral("stream-lavf-o"), reconnectOptions());
}

} // namespace tesk
