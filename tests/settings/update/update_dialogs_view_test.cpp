// The update dialogs in the application root's real window (Xvfb, xcb): the views load
// from the dialog layer by kind, darken the screen behind them and follow a real
// download from a loopback server.
#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "platform/channels/platform_channels.h"
#include "platform/storage/secure_store.h"
#include "settings/update/apk_installer.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"
#include "settings/update/update_check_dialog.h"

#include "support/loopback_server.h"
#include "support/needs_display.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

// Stands in for the platform side of the installer channel. It says yes to canInstall and install,
// so a finished download can reach the installing state with nothing really installed. Any other
// method also succeeds, but with false as its value.
class ViewOpeningInstaller final : public ChannelHandler {
public:
    ChannelReply handle(const QString &method, const QVariantList &) override
    {
        return ChannelReply::success(method == QLatin1String("canInstall") || method == QLatin1String("install"));
    }
};

// The update service, the installer and the channel registry are process-wide, so whatever a test
// leaves in them would reach the next one. TearDown therefore puts each of them back.
class UpdateOnDisplay : public ::testing::Test, public testing::RootInWindow {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        SecureStore::setInstance(&secureStore);
        PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), &platform);
        testing::waitFor(AppUpdateService::instance().init());
        prefs->setString(QStringLiteral("app_language"), QStringLiteral("es"));
        ASSERT_TRUE(open());
        // Set outright as well as stored, so the Spanish texts compared below do not depend on
        // when the root applies the stored language.
        AppStrings::setCurrentLocale(QStringLiteral("es"));
    }
    void TearDown() override
    {
        // The window closes first, so no dialog is still showing the record or the download while
        // they are cleared.
        close();
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        AppUpdateService::instance().setInfo(std::nullopt);
        AppUpdateService::instance().resetDismissed();
        ApkInstaller::instance().reset();
        // The channel and the secure store point at members of this fixture and must be let go
        // before it is destroyed, or they would be left dangling.
        PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr);
        SecureStore::setInstance(nullptr);
    }
    // Gives an empty string while the item does not exist, so the waits can poll it before the
    // dialog has loaded.
    QString text(const char *name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    InMemorySecureStore secureStore;
    testing::ScopedPreferences prefs;
    ViewOpeningInstaller platform;
};

TEST_F(UpdateOnDisplay, TheOfferDarkensTheScreenAndItsBarFollowsTheDownload)
{
    // Three MiB in portions of 65,536 bytes makes 48 portions; at 15 ms each that is roughly 0.7
    // s, long enough to catch the bar partly filled.
    const QByteArray package(3 * 1048576, 'u');
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/p.apk"),
              testing::Reply::withBody(package, "application/octet-stream").throttled(65536, std::chrono::milliseconds(15)));
    AppUpdateService &service = AppUpdateService::instance();
    // The digest is computed from the very bytes the server sends, so record and package agree.
    // The running build, 275, lies between 200 and 300, which makes the offer optional; the Back
    // key at the end relies on that.
    service.setInfo(AppUpdateInfo{300, QStringLiteral("2.0.0"), 200, false, server.url(QStringLiteral("/p.apk")).toString(),
                                  QStringLiteral("Mejoras"),
                                  QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex())});
    const QPoint corner(12, 12);
    QImage before = window()->grabWindow();
    const QColor shell = before.pixelColor(corner);

    // The task is kept and not awaited here, because the test still has to press the keys that
    // close the dialog. It is awaited once the dialog has gone.
    QCoro::Task<> shown = AppUpdateDialog::show(root()->dialogs());
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("appUpdateDialog"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("updateVersionLine") == QStringLiteral("TESKPlayer 2.0.0"); }, 3000));
    // The barrier: black at 80 %, so a fifth of the screen behind it shows through.
    const QColor dimmed = window()->grabWindow().pixelColor(corner);
    // Each colour channel is compared by itself: a 100 behind the barrier should read about 20,
    // give or take 3.
    for (auto [under, over] : {std::pair{shell.red(), dimmed.red()}, std::pair{shell.green(), dimmed.green()},
                               std::pair{shell.blue(), dimmed.blue()}})
        EXPECT_NEAR(over, under * 0.2, 3.0) << "behind " << under;

    // OK on the focused "Descargar e instalar": the bar grows with the download.
    QTest::keyClick(window(), Qt::Key_Return);
    QQuickItem *bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([this, &bar] {
        // Looked up again on every poll, since the bar may not exist until the download starts.
        bar = find("updateProgressBar");
        return bar && bar->isVisible() && bar->width() > 0;
    }, 5000));
    const qreal first = bar->width();
    // Two widths are compared instead of expecting a given one, so the check does not depend on
    // the speed of the machine.
    ASSERT_TRUE(QTest::qWaitFor([bar, first] { return bar->width() > first; }, 10000)) << "the bar did not advance";
    saveShot("update_dialog_downloading");
    ASSERT_TRUE(QTest::qWaitFor([] { return ApkInstaller::instance().state() == InstallerState::installing; }, 20000));
    // A full bar is exactly as wide as its parent item, which serves as the track.
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->width() == bar->parentItem()->width(); }, 3000));

    // Back postpones the optional update and closes the dialog.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !find("appUpdateDialog"); }, 3000));
    testing::waitFor(std::move(shown));
    EXPECT_TRUE(service.shouldShowBanner());
}

TEST_F(UpdateOnDisplay, TheCheckDialogOfADefaultBuildSaysItIsTheLatestVersion)
{
    QCoro::Task<> shown = showUpdateCheckDialog(root()->dialogs());
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("updateCheckDialog"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("updateCheckHeadline") == QStringLiteral("Estás en la última versión"); }, 3000));
    EXPECT_EQ(text("updateCheckVersion"), QStringLiteral("Versión: 1.9.223 (275)"));
    saveShot("update_check_dialog");
    QTest::keyClick(window(), Qt::Key_Right); // not handled: the dialog stays
    EXPECT_TRUE(find("updateCheckDialog"));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !find("updateCheckDialog"); }, 3000));
    testing::waitFor(std::move(shown));
}

} // namespace
} // namespace tesk
