/*
 * Drives the channel handlers directly through `handle`, with no desktop involved. A registrar
 * that only records takes the place of the registry, and the function that would open an address
 * is a lambda whose return value plays the desktop's answer. The tests pin down the registration
 * order, which addresses reach that function, and which status and error code a caller gets back
 * when nothing is opened.
 */
#include "native_services.h"
#include "support/qt_printing.h"

#include <gtest/gtest.h>

#include <vector>

namespace tesk::runner {
namespace {

// Records registrations as the application's registry would receive them.
class RecordingRegistrar : public ChannelRegistrar {
public:
    QStringList names;
    // Entry i here comes from the same call as entry i of `names`. The pointers are not owned:
    // they are used while the NativeServices that registered them is still in scope.
    std::vector<ChannelHandler *> handlers;
    void registerChannel(const QString &name, ChannelHandler *handler) override
    {
        names << name;
        handlers.push_back(handler);
    }
};

TEST(NativeServices, RegistersTheSixServicesInOrderAndOnlyTheUrlOpenerWorks)
{
    NativeServices services([](const QUrl &) { return true; });
    RecordingRegistrar registrar;
    services.registerWith(registrar);
    EXPECT_EQ(registrar.names, (QStringList{"tesk/app_links", "tesk/secure_storage", "tesk/mpv_libraries",
                                            "tesk/video_output", "tesk/passkeys", "tesk/url_launcher"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(registrar.handlers[i]->handle(QStringLiteral("read"), {QStringLiteral("k")}).status,
                  ChannelReply::Status::NotImplemented)
                << qPrintable(registrar.names[i]);
    EXPECT_TRUE(registrar.handlers[5]->handle(QStringLiteral("launch"), {QStringLiteral("https://tesk.invalid")}).ok());
}

TEST(UrlOpenerChannel, OpensOnlyWebAddresses)
{
    QList<QUrl> opened;
    UrlOpenerChannel opener([&opened](const QUrl &url) {
        opened << url;
        return true;
    });
    struct Case {
        const char *address;
        bool opens;
    };
    const Case cases[] = {
        {"https://www.themoviedb.org/movie/1", true}, {"http://example.com/a?b=c", true},
        {"HTTPS://EXAMPLE.COM", true},               {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},               {"tesk://callback", false},
        {"ftp://example.com/a", false},               {"https://", false},
        {"not a url", false},                         {"", false},
    };
    for (const Case &c : cases) {
        const QString address = QString::fromLatin1(c.address);
        const ChannelReply can = opener.handle(QStringLiteral("canLaunch"), {address});
        // canLaunch succeeds for refused addresses too and carries the answer in its value,
        // whereas launch reports a refusal as an error.
        ASSERT_TRUE(can.ok());
        EXPECT_EQ(can.value.toBool(), c.opens) << c.address;
        const ChannelReply launch = opener.handle(QStringLiteral("launch"), {address});
        EXPECT_EQ(launch.ok(), c.opens) << c.address;
        if (!c.opens) {
            EXPECT_EQ(launch.errorCode, QStringLiteral("invalid-url")) << c.address;
        }
    }
    // Three of the ten rows open. The count also proves that canLaunch never calls the opener,
    // since it would otherwise be 6.
    EXPECT_EQ(opened.size(), 3) << "only the web addresses reach the desktop";
    EXPECT_EQ(opener.handle(QStringLiteral("launch"), {}).errorCode, QStringLiteral("invalid-url"));
    EXPECT_EQ(opener.handle(QStringLiteral("closeWebView"), {}).status, ChannelReply::Status::NotImplemented);
}

TEST(UrlOpenerChannel, ADesktopThatOpensNothingIsAnError)
{
    UrlOpenerChannel opener([](const QUrl &) { return false; });
    // The address itself is acceptable, so the error can only come from the opener's false, and
    // its code differs from invalid-url.
    const ChannelReply reply = opener.handle(QStringLiteral("launch"), {QStringLiteral("https://example.com")});
    EXPECT_EQ(reply.status, ChannelReply::Status::Error);
    EXPECT_EQ(reply.errorCode, QStringLiteral("launch-failed"));
}

} // namespace
} // namespace tesk::runner
