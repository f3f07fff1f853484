/*
 * Checks how calls are routed to handlers by channel name, and how exceptions are kept from
 * escaping to the caller. The channel tests register handlers by address, invoke a method by name
 * and read the status, value or error message of the reply. The event guard test passes callables
 * that return or throw, and collects the reported text in a list.
 */
#include "platform/async/event_guard.h"
#include "platform/channels/platform_channels.h"
#include "support/qt_printing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesk {
namespace {

class EchoHandler : public ChannelHandler {
public:
    explicit EchoHandler(QString tag) : m_tag(std::move(tag)) {}
    ChannelReply handle(const QString &method, const QVariantList &args) override
    {
        if (method == QLatin1String("throw"))
            throw std::runtime_error("handler broke");
        // Tag, method and first argument joined by colons show which handler answered and what
        // reached it: "new:open:x". Without arguments, value(0) is an invalid QVariant, so the
        // last part is empty.
        return ChannelReply::success(m_tag + QLatin1Char(':') + method + QLatin1Char(':') + args.value(0).toString());
    }

private:
    QString m_tag;
};

TEST(PlatformChannels, RoutesCallsByNameAndKeepsRegistrationOrder)
{
    // Declared before the handlers, so it is destroyed after them; they live on the stack and stay
    // owned by the test.
    PlatformChannels channels;
    EchoHandler first(QStringLiteral("first")), second(QStringLiteral("second")), replacement(QStringLiteral("new"));
    channels.registerChannel(QStringLiteral("b"), &first);
    channels.registerChannel(QStringLiteral("a"), &second);
    // Registering "b" again swaps its handler but keeps its first place, so the names stay b, a,
    // which is not sorted order either.
    channels.registerChannel(QStringLiteral("b"), &replacement);

    EXPECT_EQ(channels.channelNames(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    const ChannelReply reply = channels.invoke(QStringLiteral("b"), QStringLiteral("open"), {QStringLiteral("x")});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.value.toString(), QStringLiteral("new:open:x"));

    // A null handler takes the name off the list, and later calls to it answer NoHandler.
    channels.registerChannel(QStringLiteral("b"), nullptr);
    EXPECT_EQ(channels.channelNames(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(channels.invoke(QStringLiteral("b"), QStringLiteral("open")).status, ChannelReply::Status::NoHandler);
}

TEST(PlatformChannels, ChannelsWithoutAnAnsweringSideAnswerNoHandler)
{
    // Nothing on this platform answers the application's own channels.
    PlatformChannels &channels = PlatformChannels::instance();
    for (const char *name : {channels::kPerf, channels::kInstaller}) {
        const ChannelReply reply = channels.invoke(QLatin1String(name), QStringLiteral("log"), {QStringLiteral("+1ms x")});
        EXPECT_EQ(reply.status, ChannelReply::Status::NoHandler) << name;
        EXPECT_FALSE(reply.ok());
    }
}

TEST(PlatformChannels, AThrowingHandlerAnswersAnError)
{
    PlatformChannels channels;
    EchoHandler handler(QStringLiteral("h"));
    channels.registerChannel(QStringLiteral("c"), &handler);
    const ChannelReply reply = channels.invoke(QStringLiteral("c"), QStringLiteral("throw"));
    EXPECT_EQ(reply.status, ChannelReply::Status::Error);
    EXPECT_EQ(reply.errorMessage, QStringLiteral("handler broke"));
}

TEST(EventGuard, ReportsAnEscapingExceptionAndCountsTheEventAsNotHandled)
{
    QStringList reported;
    auto report = [&reported](const char *what) { reported << QString::fromUtf8(what); };

    EXPECT_TRUE(deliverGuarded([] { return true; }, report));
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw std::runtime_error("click handler failed"); }, report));
    // An int has no what(), so the report gets the fixed text "unknown exception".
    EXPECT_FALSE(deliverGuarded([]() -> bool { throw 42; }, report));
    EXPECT_EQ(reported, (QStringList{QStringLiteral("click handler failed"), QStringLiteral("unknown exception")}));
}

} // namespace
} // namespace tesk
