#pragma once

#include "platform/channels/platform_channel.h"

#include <QHash>
#include <QStringList>

namespace tesk {

// The application's side of the platform channels: a registry from channel name to
// handler, filled by the program before the application starts. UI thread only.
//
// A call to a channel nobody registered answers NoHandler (the application's own
// channels "tesk/perf" and "tesk/installer" have no answering side on this platform;
// their callers treat that as a failure they can live with). A handler that throws
// answers Error instead of ending the program.
class PlatformChannels final : public ChannelRegistrar {
public:
    static PlatformChannels &instance();

    // Registers `handler` for `name`, replacing an earlier one; nullptr removes it.
    void registerChannel(const QString &name, ChannelHandler *handler) override;

    // Channel names in the order they were first registered.
    QStringList channelNames() const { return m_order; }
    bool hasHandler(const QString &name) const { return m_handlers.contains(name); }

    ChannelReply invoke(const QString &channel, const QString &method, const QVariantList &args = {}) const;

private:
    QHash<QString, ChannelHandler *> m_handlers;
    QStringList m_order;
};

} // namespace tesk
