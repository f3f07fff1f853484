#pragma once

#include "platform/channels/platform_channel.h"

#include <QStringList>
#include <QUrl>

#include <functional>

namespace tesk::runner {

// A native service whose job has no counterpart on this platform: every call
// answers "not implemented", which the application treats as the feature being absent.
class UnimplementedChannel final : public ChannelHandler {
public:
    ChannelReply handle(const QString &method, const QVariantList &args) override;
};

// Opens web addresses in the user's browser. Only http and https addresses are
// opened: anything else (file:, javascript:, custom schemes) is refused, so content
// from a playlist can never make the program open local files or other programs.
//   "launch"    [address] -> true, or error "invalid-url" / "launch-failed"
//   "canLaunch" [address] -> whether the address would be opened
class UrlOpenerChannel final : public ChannelHandler {
public:
    using Opener = std::function<bool(const QUrl &)>;
    // Without an opener, the desktop's (QDesktopServices::openUrl).
    explicit UrlOpenerChannel(Opener opener = {});

    ChannelReply handle(const QString &method, const QVariantList &args) override;

    static bool isOpenable(const QUrl &url);

private:
    Opener m_opener;
};

// The program's native services, registered with the application in a fixed order:
// app links, secure storage, the libmpv libraries, the libmpv video output, passkeys,
// the URL opener. Only the URL opener has a job on Linux: the application reaches the
// keychain and libmpv through its own libraries, and this platform has no app links
// or passkey sign-in.
class NativeServices {
public:
    explicit NativeServices(UrlOpenerChannel::Opener opener = {});

    void registerWith(ChannelRegistrar &registrar);
    static QStringList channelNames();

private:
    UnimplementedChannel m_appLinks;
    UnimplementedChannel m_secureStorage;
    UnimplementedChannel m_mpvLibraries;
    UnimplementedChannel m_videoOutput;
    UnimplementedChannel m_passkeys;
    UrlOpenerChannel m_urlOpener;
};

} // namespace tesk::runner
