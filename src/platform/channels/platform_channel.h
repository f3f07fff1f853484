#pragma once

// Named platform channels: the way the application reaches the native services
// that the program (runner) hosts. A channel has a name ("tesk/url_launcher"); a call
// names a method and passes a list of values; the answer is a ChannelReply.
//
// This header is shared by the program and the application library, so everything
// here is inline or abstract: neither side links the other's code, and objects are
// only ever freed by the side that made them.

#include <QString>
#include <QVariant>
#include <QVariantList>

namespace tesk {

struct ChannelReply {
    enum class Status {
        Success,        // `value` holds the result
        Error,          // the handler refused or failed: `errorCode`, `errorMessage`
        NotImplemented, // the channel exists but has no such job on this platform
        NoHandler,      // nothing answers this channel
    };
    Status status = Status::NoHandler;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    bool ok() const { return status == Status::Success; }

    static ChannelReply success(QVariant value = {}) { return {Status::Success, std::move(value), {}, {}}; }
    static ChannelReply error(QString code, QString message = {})
    {
        return {Status::Error, {}, std::move(code), std::move(message)};
    }
    static ChannelReply notImplemented() { return {Status::NotImplemented, {}, {}, {}}; }
    static ChannelReply noHandler() { return {Status::NoHandler, {}, {}, {}}; }
};

// The answering side of one channel. Called on the UI thread.
class ChannelHandler {
public:
    virtual ~ChannelHandler() = default;
    virtual ChannelReply handle(const QString &method, const QVariantList &args) = 0;
};

// Where the program registers its handlers. The handler stays owned by the caller,
// who keeps it alive until the event loop has ended.
class ChannelRegistrar {
public:
    virtual void registerChannel(const QString &name, ChannelHandler *handler) = 0;

protected:
    ~ChannelRegistrar() = default;
};

} // namespace tesk

namespace tesk::channels {

// The native services the program hosts, in the order it registers them.
inline constexpr const char *kAppLinks = "tesk/app_links";
inline constexpr const char *kSecureStorage = "tesk/secure_storage";
inline constexpr const char *kMpvLibraries = "tesk/mpv_libraries";
inline constexpr const char *kVideoOutput = "tesk/video_output";
inline constexpr const char *kPasskeys = "tesk/passkeys";
inline constexpr const char *kUrlLauncher = "tesk/url_launcher";

// The application's own channels; nothing answers them on this platform.
inline constexpr const char *kPerf = "tesk/perf";
inline constexpr const char *kInstaller = "tesk/installer";

} // namespace tesk::channels
