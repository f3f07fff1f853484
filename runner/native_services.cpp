/*
 * Answers the application's calls on named channels. registerWith pairs the channel names with the
 * member handlers and passes each pair to the registrar; from then on a call reaches a handler's
 * handle(), which returns a ChannelReply. Five of the handlers refuse whatever they are asked, and
 * the URL opener checks an address before passing it to its opener function.
 */
#include "native_services.h"

#include <QDesktopServices>

namespace tesk::runner {

ChannelReply UnimplementedChannel::handle(const QString &, const QVariantList &)
{
    return ChannelReply::notImplemented();
}

UrlOpenerChannel::UrlOpenerChannel(Opener opener) : m_opener(std::move(opener))
{
    // An empty function object means no opener was given; filling it here lets handle() call
    // m_opener without testing it.
    if (!m_opener)
        m_opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

bool UrlOpenerChannel::isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            && !url.host().isEmpty();
}

ChannelReply UrlOpenerChannel::handle(const QString &method, const QVariantList &args)
{
    const bool launch = method == QLatin1String("launch");
    if (!launch && method != QLatin1String("canLaunch"))
        return ChannelReply::notImplemented();
    // A call without arguments gives an empty URL, which isOpenable rejects: "canLaunch" then
    // answers false and "launch" answers "invalid-url".
    const QUrl url = args.isEmpty() ? QUrl() : QUrl(args.first().toString(), QUrl::StrictMode);
    const bool openable = isOpenable(url);
    // A true answer covers the address only; a later "launch" can still end in "launch-failed".
    if (!launch)
        return ChannelReply::success(openable);
    if (!openable)
        return ChannelReply::error(QStringLiteral("invalid-url"), QStringLiteral("only http and https addresses open"));
    if (!m_opener(url))
        return ChannelReply::error(QStringLiteral("launch-failed"), QStringLiteral("no program opened the address"));
    return ChannelReply::success(true);
}

NativeServices::NativeServices(UrlOpenerChannel::Opener opener) : m_urlOpener(std::move(opener)) {}

QStringList NativeServices::channelNames()
{
    return {QLatin1String(channels::kAppLinks),   QLatin1String(channels::kSecureStorage),
            QLatin1String(channels::kMpvLibraries), QLatin1String(channels::kVideoOutput),
            QLatin1String(channels::kPasskeys),   QLatin1String(channels::kUrlLauncher)};
}

void NativeServices::registerWith(ChannelRegistrar &registrar)
{
    // Paired with channelNames() by position, so both lists need the same order and length. The
    // pointers lead to members of this object.
    ChannelHandler *handlers[] = {&m_appLinks, &m_secureStorage, &m_mpvLibraries,
                                  &m_videoOutput, &m_passkeys, &m_urlOpener};
    const QStringList names = channelNames();
    for (int i = 0; i < names.size(); ++i)
        registrar.registerChannel(names[i], handlers[i]);
}

} // namespace tesk::runner
