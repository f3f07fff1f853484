// The real cloud account and update check behind the settings screen's cards, and the
// update's reminder pill in the shell's status row, as the start-up plugs them in.
#include "settings/section/settings_seam_plugs.h"

#include "shell/ui/page_host.h"
#include "profiles/cloud/cloud_sign_in_screen.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"
#include "settings/update/update_check_dialog.h"
#include "settings/section/settings_body_panel.h"
#include "settings/section/settings_activation.h"
#include "settings/settings_body_test_support.h"
#include "settings/section/settings_seams.h"
#include "settings/settings_test_keys.h"
#include "shell/shell_status_row.h"

#include "shell/view_url.h"
#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "support/loopback_server.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::keyDown;

namespace {

// The settings body with its real dispatcher over its own hosts, the cloud account and
// the update check plugged in as at start-up.
struct SettingsSeamPlugsTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    tesk::testing::LoopbackBackend backend;
    PageHost pages;
    DialogHost dialogs;
    SnackBarHost snacks;
    PlaylistAccountStore accounts{nullptr};
    // Declared before the panel, which works on it through a plain pointer, so that even without
    // TearDown the panel is destroyed first.
    std::unique_ptr<TvNavController> nav;
    std::unique_ptr<SettingsBodyPanel> panel;

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
        SupabaseClientHolder::resetForTests();
        // The manual clock counts milliseconds and the backend seconds: 5000 ms becomes 5 s. Both
        // then agree on what time it is.
        backend.setNow(clock->nowMs() / 1000);
        // Both plugs fill process-wide seams, so this comes before a panel is built, and TearDown
        // puts default-constructed seams back for the next test.
        plugCloudAccountIntoSettings();
        plugUpdateCheckIntoSettings();
    }
    void TearDown() override
    {
        // The panel goes first because it works on the hosts emptied below. Closing the dialogs
        // and pages then lets activations that wait on them run to their end.
        panel.reset();
        while (dialogs.top())
            dialogs.close(dialogs.top());
        while (pages.top())
            pages.pop(pages.top());
        // Detached tasks may still reach the seams, the client holder and the secure store, so
        // they are given time to finish before those are reset.
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
        SettingsCloudAccount::instance() = SettingsCloudAccount();
        SettingsUpdateSeam::instance() = SettingsUpdateSeam();
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        AppStrings::setCurrentLocale(QStringLiteral("en"));
        // The tokens are known only once the backend has issued them, so they are registered here,
        // at the end, and not in the test like the password.
        for (const QString &token : backend.issuedTokens())
            tesk::testing::LogCapture::registerSecret(token);
        // Checked after each test of the fixture, including those that never configure the
        // backend.
        EXPECT_EQ(backend.violations(), 0);
    }
    void startBackend(BackendConfig config)
    {
        // Waits for the initialisation to end, so that a panel built afterwards starts from a
        // settled account state. The tests call this before showSettings().
        tesk::testing::waitFor(SupabaseClientHolder::init(std::move(config)));
    }
    void showSettings()
    {
        nav = tesk::testing::settingsSectionNav();
        panel = tesk::testing::startedSettingsBody(tesk::testing::settingsBodyServices(pages, dialogs, snacks, accounts), *nav);
    }
    // Takes the first section of the catalogue as it is now. The list is returned by value, so a
    // test must call this again to see cards that changed after a sign-in or sign-out.
    QList<SettingsCardData> accountCards() const { return panel->catalog().first().cards; }
    bool key(KeyController &controller, int k) { return controller.handleKey(keyDown(k)); }
    // From the rail on "Cuenta", into its cards and down to card `index`.
    void focusAccountCard(int index)
    {
        // A failed ASSERT here leaves only this helper, not the calling test, which goes on with
        // its next line.
        ASSERT_TRUE(panel->railHasFocus());
        ASSERT_TRUE(key(*panel, Qt::Key_Right));
        // Right lands on card 0 and each Down moves one card, so index 5 takes five presses and
        // index 0 none.
        for (int i = 0; i < index; ++i)
            ASSERT_TRUE(key(*panel, Qt::Key_Down));
        ASSERT_EQ(panel->optionIndex(), index);
    }
};

} // namespace

TEST_F(SettingsSeamPlugsTest, TheAccountCardsSignOutOfTheRealAccountAndOpenTheSignInScreen)
{
    startBackend({backend.baseUrl(), backend.anonKey()});
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("clave-1"));
    tesk::testing::LogCapture::registerSecret(QStringLiteral("clave-1"));
    ASSERT_EQ(tesk::testing::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("ana@example.com"),
                                                                                     QStringLiteral("clave-1"))),
              std::nullopt);
    // Shows that the session was stored to begin with; without this, its absence after the
    // sign-out would prove nothing.
    ASSERT_TRUE(secrets.values().contains(QStringLiteral("tesk_cloud_session_v1")));
    showSettings();
    QList<SettingsCardData> cards = accountCards();
    // Signed in, the last two cards are "change account" at 4 and "sign out" at 5. Signed out, a
    // single sign-in card at 4 replaces both, leaving five.
    ASSERT_EQ(cards.size(), 6);
    EXPECT_EQ(cards[4].title, "Cambiar cuenta");
    EXPECT_EQ(cards[5].title, "Cerrar sesión");
    EXPECT_EQ(cards[5].value, "ana@example.com");

    // OK on "Cerrar sesión", then "Continuar" in the confirmation.
    focusAccountCard(5);
    ASSERT_TRUE(key(*panel, Qt::Key_Return));
    // The key only starts the activation; the confirmation appears while the event loop runs, so
    // the test pumps until it is there.
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.top() != nullptr; }));
    // The confirmation does not open on "Continuar": one Down is needed to reach it before Return.
    ASSERT_TRUE(key(*dialogs.top(), Qt::Key_Down));
    ASSERT_TRUE(key(*dialogs.top(), Qt::Key_Return));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return panel->activationsFinished() == 1; }));
    // The sign-out has to show in three places: the account in memory, the stored session and one
    // logout request at the backend.
    EXPECT_EQ(CloudAuthService::instance().currentEmail(), std::nullopt);
    EXPECT_FALSE(secrets.values().contains(QStringLiteral("tesk_cloud_session_v1")));
    EXPECT_EQ(backend.logoutCount(), 1);
    EXPECT_EQ(snacks.text(), "Sesión cerrada.");

    // The cards follow at once: "Iniciar sesión" again, with nothing to explain, and OK
    // on it opens the sign-in screen.
    cards = accountCards();
    // The focus was on card 5, which no longer exists. The Return below is sent without moving
    // first, so it reaches the sign-in card only if the focus has dropped to 4, the new last card.
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[4].title, "Iniciar sesión");
    EXPECT_TRUE(cards[4].subtitle.isEmpty());
    ASSERT_TRUE(key(*panel, Qt::Key_Return));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<CloudSignInScreen *>(pages.top()) != nullptr; }));
    // The activation lasts as long as the screen it opened; popping the page ends it and brings
    // the count to 2.
    pages.pop(pages.top());
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return panel->activationsFinished() == 2; }));
    EXPECT_EQ(accountCards().size(), 5);
}

TEST_F(SettingsSeamPlugsTest, WithoutABackendTheSignInCardSaysWhyAndItsScreenStillOpens)
{
    // An empty configuration has neither address nor key, though the loopback server itself is
    // running and would record a request.
    startBackend({});
    showSettings();
    const QList<SettingsCardData> cards = accountCards();
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[4].title, "Iniciar sesión");
    EXPECT_EQ(cards[4].subtitle, "La cuenta en la nube no está configurada en esta versión.");
    focusAccountCard(4);
    ASSERT_TRUE(key(*panel, Qt::Key_Return));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<CloudSignInScreen *>(pages.top()) != nullptr; }));
    pages.pop(pages.top());
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return panel->activationsFinished() == 1; }));
    // Neither showing the cards nor opening and leaving the sign-in screen may contact the server.
    EXPECT_TRUE(backend.server().requests().isEmpty());
}

TEST_F(SettingsSeamPlugsTest, TheUpdateActionOpensTheRealCheckDialogWhichReadsTheRecord)
{
    tesk::testing::LoopbackServer feed;
    // With build 275 running, 300 is newer and the minimum of 200 is already met, so the update is
    // offered without being required. The 64 characters give the checksum the length of a SHA-256
    // in hex.
    const std::string record = R"({"latestBuild":300,"versionName":"2.0.0","minBuild":200,"forced":false,)"
                               R"("packageUrl":"https://example.com/p.apk","notes":"","packageSha256":")" +
                               std::string(64, 'a') + "\"}";
    feed.on("GET", QStringLiteral("/update.json"), tesk::testing::Reply::json(QByteArray::fromStdString(record)));
    AppUpdateService &service = AppUpdateService::instance();
    service.setRunningVersion(275, QStringLiteral("1.9.223"));
    service.setFeedAddress(feed.url(QStringLiteral("/update.json")).toString());
    prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 1); // the settings lie behind the terms

    SettingsContext context{&pages, &dialogs, &snacks, nullptr, &pages};
    // The action is run directly, without a panel. Its task is kept because it stays pending while
    // the dialog is open, and is awaited after Escape.
    QCoro::Task<> shown = SettingsActivation::activate(context, SettingsAction::checkForUpdate,
                                                       DecoderPreference::automatic, {});
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<UpdateCheckDialogController *>(dialogs.top()); }));
    auto *check = qobject_cast<UpdateCheckDialogController *>(dialogs.top());
    // The dialog opens while the check is still under way, so its texts are read only after the
    // answer has arrived.
    ASSERT_TRUE(tesk::testing::pumpUntil([check] { return !check->checking(); }));
    EXPECT_EQ(check->headline(), "Nueva versión disponible");
    EXPECT_EQ(check->versionLine(), "TESK Player 2.0.0");
    EXPECT_EQ(feed.requests().size(), 1);
    ASSERT_TRUE(service.info());
    EXPECT_EQ(service.info()->latestBuild, 300);
    // Closing the check without taking the update.
    ASSERT_TRUE(key(*check, Qt::Key_Escape));
    tesk::testing::waitFor(std::move(shown));
    EXPECT_EQ(dialogs.top(), nullptr);
    // The update service is a process-wide singleton that the fixture's TearDown does not touch,
    // so the test clears the feed, the record and the postponement itself.
    service.setFeedAddress(QString());
    service.setInfo(std::nullopt);
    service.resetDismissed();
}

TEST(UpdateShellPlug, TheReminderPillComesFirstInTheStatusRowAndShowsAPostponedUpdate)
{
    const QUrl banner(viewUrl(u"Tesk.Settings", u"AppUpdateBanner"));
    // The made-up badge is registered before the pill, so the pill's first place in the list
    // cannot come from the order of registration.
    ShellStatusRow::registerView(ShellStatusRow::Slot::expiryBadge, QUrl(QStringLiteral("qrc:/x/Badge.qml")));
    AppUpdateDialog::plugIntoShell();
    EXPECT_EQ(ShellStatusRow::views(), (QList<QUrl>{banner, QUrl(QStringLiteral("qrc:/x/Badge.qml"))}));
    // Replaces the made-up address with an empty one, so that it does not stay in the process-wide
    // row.
    ShellStatusRow::registerView(ShellStatusRow::Slot::expiryBadge, QUrl());

    AppUpdateService &service = AppUpdateService::instance();
    service.setRunningVersion(275, QStringLiteral("1.9.223"));
    service.setInfo(AppUpdateInfo{300, QStringLiteral("2.0.0"), 200, false, QStringLiteral("https://example.com/p.apk"),
                                  QString(), QString(64, QLatin1Char('a'))});
    QQmlEngine engine;
    // The view's own QML imports are looked up under this resource path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent view(&engine, banner);
    // The caller owns what create() returns. Declared after the engine, the pill is destroyed
    // before it; a failed load leaves null, and the assertion prints the reason.
    std::unique_ptr<QQuickItem> pill(qobject_cast<QQuickItem *>(view.create()));
    ASSERT_TRUE(pill) << qPrintable(view.errorString());
    // Offered, not yet postponed: the dialog's turn, no pill.
    EXPECT_FALSE(pill->isVisible());
    // Nothing is reloaded here: the existing pill has to follow the service's change by itself.
    service.dismissUpdate();
    EXPECT_TRUE(pill->isVisible());
    QStringList texts;
    // QQuickText is a private Qt class, so text items are recognised by class name and read
    // through their property.
    for (QQuickItem *text : pill->findChildren<QQuickItem *>())
        if (text->inherits("QQuickText"))
            texts << text->property("text").toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("v2.0.0 disponible"))) << texts.join(u'|').toStdString();
    // Clearing the record must hide the pill again, and also leaves the shared service empty for
    // later tests.
    service.setInfo(std::nullopt);
    service.resetDismissed();
    EXPECT_FALSE(pill->isVisible());
}
