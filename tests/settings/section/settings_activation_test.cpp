/*
 * Runs settings actions through SettingsActivation::activate() and checks the page, dialog, stored
 * value or message that results, and when the action ends. start() detaches a coroutine that
 * awaits the action and then sets a shared flag; a test closes whatever opened and pumps the event
 * loop until the flag is true. The flag must be reset before another action starts, or the wait
 * would succeed at once. Cloud and update actions go through process-wide seam objects, which
 * tear-down returns to their defaults together with the secure store pointer.
 */
#include "settings/section/settings_activation.h"

#include "shell/ui/page_host.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/dpad_option_dialog.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/tv_settings_list_page.h"
#include "profiles/dialogs/text_entry_dialog.h"
#include "playback/recordings/recordings_screen.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist_screens/playlist_manager_screen.h"
#include "settings/section/settings_seams.h"
#include "settings/settings_test_keys.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;
using tesk::testing::keyDown;
using tesk::testing::keyRepeat;
using tesk::testing::keyUp;

namespace {

// The dispatcher over its own hosts, a private preference file and secure store.
struct SettingsActivationTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    PageHost pages;
    DialogHost dialogs;
    SnackBarHost snacks;
    // Stands for the screen that asked for the action; the refresh test passes a null pointer in
    // its place to act out a closed screen.
    QObject screen;
    // Shared with the running coroutine, so an action that ends late still writes to live memory.
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);
    // Collects each reported choice in order, repeats included, so a test can tell one report from
    // two.
    QList<DecoderPreference> chosen;

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
    }
    void TearDown() override
    {
        // Closes dialogs from the top down. The limit of ten keeps tear-down from looping forever
        // if a dialog does not close on Escape.
        for (int i = 0; i < 10 && dialogs.top(); ++i) {
            DialogController *top = dialogs.top();
            top->handleKey(keyDown(Qt::Key_Escape));
            // A dialog may leave the host only after the loop has run. `top` may be gone by then,
            // so it is compared as an address and not used again.
            tesk::testing::pumpUntil([this, top] { return dialogs.top() != top; });
        }
        // Popping a page lets the action awaiting it finish; without this the count of detached
        // tasks below could not reach zero.
        while (pages.top())
            pages.pop(pages.top());
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
        SecureStore::setInstance(nullptr);
        // Assigning fresh objects drops the test's callbacks. Some capture locals of the test body
        // by reference and would dangle if a later test called them.
        SettingsCloudAccount::instance() = SettingsCloudAccount();
        SettingsUpdateSeam::instance() = SettingsUpdateSeam();
    }

    // Builds a context over the fixture's own hosts; the loader stays null except where a test
    // passes one.
    SettingsContext context(PlaylistLoader *loader = nullptr)
    {
        SettingsContext c;
        c.pages = &pages;
        c.dialogs = &dialogs;
        c.snackBars = &snacks;
        c.loader = loader;
        c.screen = &screen;
        return c;
    }
    // Starts the action; `finished` turns true when activate() completes.
    void start(SettingsAction action, DecoderPreference current = DecoderPreference::automatic,
               SettingsContext c = {})
    {
        // A context without a page host counts as not given and is replaced by the fixture's own.
        if (!c.pages)
            c = context();
        // Captures nothing on purpose: parameters are copied into the coroutine frame, while
        // captures would live in this local lambda, which is gone once start() returns and the
        // coroutine may still be suspended.
        auto run = [](SettingsContext c, SettingsAction action, DecoderPreference current,
                      SettingsActivation::DecoderChosen onChosen, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await SettingsActivation::activate(c, action, current, std::move(onChosen));
            *done = true;
        };
        // Captures the fixture, which is valid because TearDown() waits for the detached tasks
        // before the fixture is destroyed.
        SettingsActivation::DecoderChosen onChosen = [this](DecoderPreference p) { chosen << p; };
        detach(run(c, action, current, std::move(onChosen), finished), "test: settings action");
    }
    // Pumps until the top page has type T. The cast gives null both for an empty host and for
    // another type, so a null result means that the page did not appear in time, and callers
    // assert on it.
    template <typename T>
    T *waitForPage()
    {
        tesk::testing::pumpUntil([this] { return qobject_cast<T *>(pages.top()) != nullptr; });
        return qobject_cast<T *>(pages.top());
    }
    // The same wait for the dialog host, with the same null result.
    template <typename T>
    T *waitForDialog()
    {
        tesk::testing::pumpUntil([this] { return qobject_cast<T *>(dialogs.top()) != nullptr; });
        return qobject_cast<T *>(dialogs.top());
    }
    // Pops the top page and checks that the activation ends only then.
    void popAndExpectFinished()
    {
        ASSERT_NE(pages.top(), nullptr);
        // Must be checked before the pop: it shows that the action is still waiting on the page
        // and did not merely open it.
        EXPECT_FALSE(*finished);
        pages.pop(pages.top());
        ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
    }
};

} // namespace

TEST_F(SettingsActivationTest, BothListActionsOpenTheManagerAndOnlyAddingOpensItsForm)
{
    for (const SettingsAction action : {SettingsAction::openPlaylists, SettingsAction::addPlaylist}) {
        *finished = false;
        start(action);
        PlaylistManagerScreen *manager = waitForPage<PlaylistManagerScreen>();
        ASSERT_NE(manager, nullptr);
        // No window draws the page here, so the test reports the first frame itself before it
        // reads the mode.
        manager->firstFrameShown();
        // Both actions lead to the same page type, so the mode is what tells them apart.
        EXPECT_EQ(manager->mode(), action == SettingsAction::addPlaylist ? PlaylistManagerScreen::Mode::form
                                                                         : PlaylistManagerScreen::Mode::list);
        popAndExpectFinished();
    }
}

TEST_F(SettingsActivationTest, RecordingsAndParentalPagesAreAwaitedUntilTheyClose)
{
    start(SettingsAction::openRecordings);
    ASSERT_NE(waitForPage<RecordingsScreen>(), nullptr);
    popAndExpectFinished();

    *finished = false;
    start(SettingsAction::parentalSettings);
    TvSettingsListPage *parental = waitForPage<TvSettingsListPage>();
    ASSERT_NE(parental, nullptr);
    // The parental page is a general list page, so its type alone proves little; the title
    // identifies it.
    EXPECT_EQ(parental->list()->title(), "Control Parental");
    popAndExpectFinished();
}

TEST_F(SettingsActivationTest, RenameAlwaysOpensTheNameDialog)
{
    start(SettingsAction::renameProfile);
    TextEntryDialogController *dialog = waitForDialog<TextEntryDialogController>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(*finished);
    // Escape closes the dialog without a name, and the action must end then too rather than wait
    // for one.
    dialog->handleKey(keyDown(Qt::Key_Escape));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
}

TEST_F(SettingsActivationTest, DecoderChooserStoresNothingOnBackAndStoresAndReportsAChoice)
{
    start(SettingsAction::decoderPreference, DecoderPreference::hardware);
    auto *dialog = waitForDialog<DPadOptionDialogController>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Decodificador de video");
    EXPECT_EQ(dialog->labels(),
              (QStringList{"Automático (recomendado)", "Hardware", "Software (compatibilidad)"}));
    // The list opens on the current value: hardware is the second label, so index 1.
    EXPECT_EQ(dialog->index(), 1);
    dialog->handleKey(keyDown(Qt::Key_Escape));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
    EXPECT_TRUE(chosen.isEmpty());
    // Checks for the key itself, so that even a default value written on the way out would be
    // caught.
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk_decoder_preference")));

    // The same value again is stored and reported all the same.
    for (const DecoderPreference current : {DecoderPreference::automatic, DecoderPreference::software}) {
        *finished = false;
        start(SettingsAction::decoderPreference, current);
        dialog = waitForDialog<DPadOptionDialogController>();
        ASSERT_NE(dialog, nullptr);
        // Index 2 is the software label. In the first pass this changes the value from automatic;
        // in the second it picks the current value again.
        dialog->choose(2);
        ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
        // The fallback is an empty string, so a missing entry cannot pass for "software".
        EXPECT_EQ(prefs->getString(QStringLiteral("tesk_decoder_preference"), QString()), "software");
    }
    // Two entries, one per pass: the callback also runs when the choice equals the current value.
    EXPECT_EQ(chosen, (QList<DecoderPreference>{DecoderPreference::software, DecoderPreference::software}));
}

TEST_F(SettingsActivationTest, CloudAndUpdateActionsGoThroughTheirSeamsAndDoNothingWithoutThem)
{
    // The seams still have their default state here, so each action must end by itself without
    // opening a page or dialog.
    for (const SettingsAction action : {SettingsAction::cloudSignIn, SettingsAction::cloudSignOut,
                                        SettingsAction::cloudSwitchAccount, SettingsAction::checkForUpdate}) {
        *finished = false;
        start(action);
        ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
        EXPECT_EQ(pages.count(), 0);
        EXPECT_EQ(dialogs.count(), 0);
    }
    QList<bool> signOuts;
    int updateChecks = 0;
    bool signInResult = false;
    // Reads signInResult through a reference when it is called, so changing the variable switches
    // the outcome without plugging in a new callback.
    SettingsCloudAccount::instance().signIn = [&signInResult](SettingsContext) -> QCoro::Task<bool> {
        co_return signInResult;
    };
    SettingsCloudAccount::instance().signOut = [&signOuts](SettingsContext, bool switchAccount) -> QCoro::Task<> {
        signOuts << switchAccount;
        co_return;
    };
    SettingsUpdateSeam::instance().showUpdateCheckDialog = [&updateChecks](SettingsContext) -> QCoro::Task<> {
        ++updateChecks;
        co_return;
    };
    // Resets the flag, starts the action and returns whether it finished in time, so that callers
    // can assert on the result.
    const auto run = [this](SettingsAction action) {
        *finished = false;
        start(action);
        return tesk::testing::pumpUntil([this] { return *finished; });
    };
    // Leaving the sign-in screen without signing in shows nothing.
    ASSERT_TRUE(run(SettingsAction::cloudSignIn));
    EXPECT_FALSE(snacks.isVisible());
    signInResult = true;
    ASSERT_TRUE(run(SettingsAction::cloudSignIn));
    EXPECT_EQ(snacks.text(), "Cuenta conectada.");
    ASSERT_TRUE(run(SettingsAction::cloudSignOut));
    ASSERT_TRUE(run(SettingsAction::cloudSwitchAccount));
    // Signing out and switching account share one callback; only the flag differs, false for the
    // first and true for the second.
    EXPECT_EQ(signOuts, (QList<bool>{false, true}));
    ASSERT_TRUE(run(SettingsAction::checkForUpdate));
    EXPECT_EQ(updateChecks, 1);
}

TEST_F(SettingsActivationTest, RefreshShowsTheLoadersStatusOnlyWhileTheScreenIsShown)
{
    // The registry has no adapters and the repositories are default-built, so the test depends on
    // the loader's status label and not on any playlist content.
    auto multiSource = std::make_shared<MultiSourceLoaderService>(
            LocalPlaylistRepository(), std::make_shared<const ContentSourceRegistry>(ContentSourceRegistry::Adapters{}),
            PlaylistCacheRepository());
    PlaylistLoader loader(multiSource, PlaylistLoader::Services{});
    // A message is already up, so a visible bar proves nothing by itself; the checks below need
    // its text to have been replaced.
    snacks.show(QStringLiteral("anterior"), 10'000);
    start(SettingsAction::refreshPlaylist, DecoderPreference::automatic, context(&loader));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
    // Compared with the loader's own label, so the test does not repeat the wording.
    EXPECT_EQ(snacks.text(), loader.statusLabel());
    EXPECT_NE(snacks.text(), "anterior");

    // The screen gone by the time the refresh ends: nothing is shown.
    snacks.clearSnackBars();
    *finished = false;
    SettingsContext closed = context(&loader);
    // The refresh still runs to its end with a null screen, as the wait below checks; only the
    // message is left out. The bar was cleared beforehand, so the earlier text cannot be mistaken
    // for a new one.
    closed.screen = nullptr;
    start(SettingsAction::refreshPlaylist, DecoderPreference::automatic, closed);
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
    EXPECT_FALSE(snacks.isVisible());
}
