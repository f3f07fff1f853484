#include "screens/detail/vod_launch.h"

#include "shell/app/app_root.h"
#include "platform/debug/debug_log.h"
#include "platform/channels/platform_channel.h"
#include "platform/channels/platform_channels.h"
#include "content/security/credential_masker.h"
#include "screens/detail/content_detail_launcher.h"
#include "playback/vod/video_player_screen.h"

#include <QUrl>

namespace tesk {

QCoro::Task<> vodPlay(PlayableSource source, QList<PlayableSource> queue, int queueIndex)
{
    AppRoot *root = AppRoot::instance();
    if (!root || !root->pages())
        co_return;
    if (queue.size() < 2) {
        queue.clear();
        queueIndex = 0;
    }
    // Made in a statement of its own: the defaulted services are an aggregate that GCC 12
    // would destroy twice in a statement holding a co_await (their engine settings' shared
    // texts then lose a reference they never had, and are freed while still in use).
    QCoro::Task<> pushing = VideoPlayerScreen::push(root->pages(), std::move(source), std::move(queue), queueIndex);
    co_await std::move(pushing);
}

QCoro::Task<> playAlone(PlayableSource source)
{
    return vodPlay(std::move(source), {}, 0);
}

QCoro::Task<> vodOpenEntry(M3UEntry entry)
{
    co_await ContentDetailLauncher::openEntry(nullptr, std::move(entry));
}

bool openExternalAddress(const QString &address)
{
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    PlatformChannels &channels = PlatformChannels::instance();
    const QVariantList args{url.toString()};
    const ChannelReply can = channels.invoke(QString::fromLatin1(channels::kUrlLauncher), QStringLiteral("canLaunch"), args);
    if (!can.ok() || !can.value.toBool())
        return false;
    const ChannelReply launched = channels.invoke(QString::fromLatin1(channels::kUrlLauncher), QStringLiteral("launch"), args);
    DebugLog::line(QStringLiteral("[ExternalPlayer]"),
                   (launched.ok() ? QStringLiteral("opened ") : QStringLiteral("refused ")) + CredentialMasker::maskUrl(address));
    return launched.ok();
}

} // namespace tesk
