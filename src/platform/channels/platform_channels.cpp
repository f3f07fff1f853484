/*
 * Leads each channel name to its handler and turns the call into a ChannelReply, exceptions from
 * the handler included. A hash serves lookups and a list keeps the order, so registration must
 * change both together.
 */
#include "platform/channels/platform_channels.h"

#include <exception>

namespace tesk {

PlatformChannels &PlatformChannels::instance()
{
    static PlatformChannels channels;
    return channels;
}

void PlatformChannels::registerChannel(const QString &name, ChannelHandler *handler)
{
    if (!handler) {
        m_handlers.remove(name);
        m_order.removeAll(name);
        return;
    }
    // Replacing a handler keeps its name's place: registering A, B, then A again leaves A, B.
    if (!m_handlers.contains(name))
        m_order << name;
    m_handlers.insert(name, handler);
}

ChannelReply PlatformChannels::invoke(const QString &channel, const QString &method, const QVariantList &args) const
{
    ChannelHandler *handler = m_handlers.value(channel);
    if (!handler)
        return ChannelReply::noHandler();
    try {
        return handler->handle(method, args);
    } catch (const std::exception &error) {
        return ChannelReply::error(QStringLiteral("handler-failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        return ChannelReply::error(QStringLiteral("handler-failed"));
    }
}

} // namespace tesk
