// The reminder pill of a postponed update on the real root in a real window (Xvfb): it
// sits under the clock at the main area's top right, and the bar of a screen that runs
// along the top (the search screen's, in its remote and touch layouts) ends short of it.
// A required update that nothing here can install leaves the remote to the shell.
#include "shell/app/app_shell.h"
#include "shell/app/app_root.h"
#include "shell/app/terms_service.h"
#include "shell/device/device_profile.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/channels/platform_channels.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/section_body_panel.h"
#include "shell/shell_status_row.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/loaded_shell.h"
#include "support/needs_display.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

void qml_register_types_Tesk_Screens();
void qml_register_types_Tesk_Settings();

namespace tesk {
namespace {

// An item's place in the window.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class UpdatePillOnDisplay : public ::testing::Test, public testing::RootInWindow {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        [[maybe_unused]] static const bool registered =
                (qml_register_types_Tesk_Screens(), qml_register_types_Tesk_Settings(), true);
        SecureStore::setInstance(&secrets);
        shellServices.emplace(QStringLiteral("films"));
        SectionBodyPanel::registerBody(ContentType::search, viewUrl(u"Tesk.Screens", u"SearchBody"));
        AppUpdateDialog::plugIntoShell();
        ApplicationExit::setHandlerForTesting([] {});
        prefs->setInt(TermsService::kAcceptedVersionKey, 1);
        QString body = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < 4; ++i)
            body += QStringLiteral("#EXTINF:-1 group-title=\"Cine\",Película %1\nhttp://127.0.0.1:9/m%1.mp4\n").arg(i);
        testing::waitFor(LazyPlaylistIndex::instance().loadFromString(body));
        // A newer optional build, offered and postponed: the pill shows.
        AppUpdateService &service = AppUpdateService::instance();
        service.setRunningVersion(275, QStringLiteral("1.9.223"));
        service.setInfo(AppUpdateInfo{300, QStringLiteral("2.0.0"), 200, false, QStringLiteral("https://example.com/p.apk"),
                                      QString(), QString(64, QLatin1Char('a'))});
        service.dismissUpdate();
    }
    void TearDown() override
    {
        close();
        AppUpdateService::instance().setInfo(std::nullopt);
        AppUpdateService::instance().resetDismissed();
        ShellStatusRow::registerView(ShellStatusRow::Slot::updateBanner, QUrl());
        SectionBodyPanel::registerBody(ContentType::search, QUrl());
        shellServices.reset();
        ApplicationExit::setHandlerForTesting({});
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Auto));
        SecureStore::setInstance(nullptr);
    }

    // The root in a 1280 × 720 window on the search screen.
    QQuickItem *showSearch()
    {
        if (!open(false))
            return nullptr;
        AppShell *shell = waitForShell();
        if (!shell)
            return nullptr;
        const AppSectionList sections = shell->sections()->sections();
        const auto search = std::find_if(sections.begin(), sections.end(),
                                         [](const AppSection &s) { return s.type == ContentType::search; });
        if (search == sections.end())
            return nullptr;
        shell->nav()->goToSectionBody(int(search - sections.begin()), 0);
        QQuickItem *body = nullptr;
        (void)QTest::qWaitFor([&] { return (body = testing::visibleNamed(root()->rootItem(), QStringLiteral("searchBody"))) != nullptr; }, 10000);
        return body;
    }

    InMemorySecureStore secrets;
    testing::ScopedPreferences prefs;
    std::optional<testing::LoadedShellServices> shellServices;
};

TEST_F(UpdatePillOnDisplay, TheSearchBarEndsShortOfThePillInBothLayouts)
{
    struct Case {
        DeviceProfile::Setting mode;
        const char *bar; // the search screen's bar in that layout
    };
    for (const Case &c : {Case{DeviceProfile::Setting::Tv, "searchBar"}, Case{DeviceProfile::Setting::Phone, "searchFieldBox"}}) {
        SCOPED_TRACE(c.bar);
        testing::waitFor(DeviceProfile::instance().setSetting(c.mode));
        QQuickItem *body = showSearch();
        ASSERT_NE(body, nullptr);
        QQuickItem *pill = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    pill = testing::visibleNamed(root()->rootItem(), QStringLiteral("appUpdateBanner"));
                    return pill && pill->width() > 0;
                },
                10000));
        QQuickItem *clock = testing::visibleNamed(root()->rootItem(), QStringLiteral("clockBar"));
        ASSERT_NE(clock, nullptr);
        QQuickItem *bar = body->findChild<QQuickItem *>(QString::fromLatin1(c.bar));
        ASSERT_NE(bar, nullptr);
        (void)window()->grabWindow();
        const QRectF pillArea = sceneRect(pill);
        const QRectF barArea = sceneRect(bar);
        // The pill is under the clock, at the top right; the bar shares its rows.
        EXPECT_GE(pillArea.top(), sceneRect(clock).bottom());
        EXPECT_LT(barArea.top(), pillArea.bottom());
        EXPECT_GT(barArea.bottom(), pillArea.top());
        EXPECT_LT(barArea.right(), pillArea.left()) << "the bar runs under the pill";
        EXPECT_LT(barArea.right(), sceneRect(clock).left()) << "the bar runs under the clock";
        EXPECT_GT(barArea.width(), 400);
        saveShot(c.mode == DeviceProfile::Setting::Tv ? "update_pill_search_tv" : "update_pill_search_touch");
        close();
    }
}

TEST_F(UpdatePillOnDisplay, ARequiredOfferWithNoInstallerLeavesTheRemoteToTheShell)
{
    // As in the running program on this platform: nothing answers "tesk/installer".
    ASSERT_FALSE(PlatformChannels::instance().hasHandler(QStringLiteral("tesk/installer")));
    AppUpdateInfo required{300, QStringLiteral("2.0.0"), 300, true, QStringLiteral("https://example.com/p.apk"), QString(),
                           QString(64, QLatin1Char('a'))};
    required.pageUrl = QStringLiteral("https://example.com/tesk");
    AppUpdateService::instance().setInfo(required);
    ASSERT_TRUE(open());
    AppShell *shell = waitForShell();
    ASSERT_TRUE(shell);
    QCoro::Task<> shown = AppUpdateDialog::show(root()->dialogs());
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("appUpdateDialog"); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([this] {
        QQuickItem *notice = find("updateNotice");
        return notice && notice->property("text").toString().endsWith(QStringLiteral("https://example.com/tesk"));
    }, 3000));
    saveShot("update_required_without_installer");
    // OK on the focused "Continuar": the offer closes and the remote moves the shell again.
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !find("appUpdateDialog"); }, 3000));
    testing::waitFor(std::move(shown));
    const int before = shell->nav()->menuIndex();
    key(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([shell, before] { return shell->nav()->menuIndex() != before; }, 3000));
}

} // namespace
} // namespace tesk
