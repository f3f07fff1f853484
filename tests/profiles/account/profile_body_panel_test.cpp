/*
 * Drives the row of profile cards with key presses and releases and checks what they cause in the
 * profile service, the dialogs and the snack bar. The time a key is held comes from a clock moved
 * by hand, so 449 and 450 milliseconds can be told apart exactly. Effects arrive asynchronously:
 * after a key, a test pumps events until the new state, dialog or message appears. Keys for an
 * open dialog are sent to that dialog directly, because no shell is present to route them.
 */
#include "profiles/account/profile_body_panel.h"

#include "shell/app/profile_parental_link.h"
#include "content/account/local_profile_service.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/clock.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/parental/parental_control_service.h"
#include "profiles/parental/pin_entry_overlay.h"
#include "profiles/account/profile_dialogs.h"
#include "profiles/dialogs/text_entry_dialog.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;

namespace {

// The position is the menu index: 0 is the profile entry, 1 is home. The navigator reads it
// through `value()`, which yields a default for an index out of range instead of asserting.
const QList<ContentType> kKinds{ContentType::profile, ContentType::home};

// Member order matters: the services hold pointers or references to `prefs` and `secrets`, so
// those are constructed first and destroyed last.
struct ProfileBodyPanelTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    ParentalControlService parental{&secrets, &prefs.store()};
    LocalProfileService profiles{&prefs.store()};
    LanguageController language{prefs.store()};
    DialogHost dialogs;
    SnackBarHost snacks;
    TvNavController nav{1, 2, [](int i) { return kKinds.value(i); }};
    std::unique_ptr<ProfileBodyPanel> panel;

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        // Stored before `language.init()`, so that the controller starts out in the same language
        // as the strings set above; the expected messages are in Spanish.
        prefs->setString(QStringLiteral("app_language"), QStringLiteral("es"));
        tesk::testing::waitFor(parental.init());
        tesk::testing::waitFor(profiles.init());
        tesk::testing::waitFor(language.init());
        panel = std::make_unique<ProfileBodyPanel>(
                ProfileBodyPanel::Services{&profiles, &parental, &dialogs, &snacks, &language});
        panel->setNav(&nav);
        // The panel acts on keys only while the navigator is in the content, so the walk from the
        // menu into the profile entry is part of the setup. Without it `press()` would return
        // false and nothing would move.
        nav.configureMenu({1}, 0, std::nullopt, std::nullopt, std::nullopt);
        nav.moveMenuUp(); // to the profile entry
        nav.enterContent();
    }
    void TearDown() override
    {
        panel.reset();
        // A test that stopped at a failed assertion can leave dialogs open. They are closed from
        // the top down while the services behind them still exist.
        while (dialogs.top()) {
            DialogController *top = dialogs.top();
            if (auto *overlay = qobject_cast<PinEntryOverlayController *>(top))
                overlay->dismiss();
            else
                top->handleKey(KeyInput::classify(Qt::Key_Escape, true, false));
            // Closing is not immediate. Waiting for another top keeps the loop from sending a
            // second key to a dialog that is already on its way out; after the wait `top` is
            // compared, not dereferenced.
            tesk::testing::pumpUntil([this, top] { return dialogs.top() != top; });
        }
        // The locale is shared by the whole process, and the language test leaves it at "pt".
        AppStrings::setCurrentLocale(QStringLiteral("es"));
    }

    // Returns whether the panel consumed the key; false means the shell may use it.
    bool press(int key, bool autoRepeat = false) { return panel->handleKey(KeyInput::classify(key, true, autoRepeat)); }
    bool release(int key) { return panel->handleKey(KeyInput::classify(key, false, false)); }
    // OK held for `ms` of the panel's clock, then released.
    void holdOk(int ms)
    {
        press(Qt::Key_Return);
        // Reaching 450 here already makes it a long press, before the release is sent.
        clock->advance(ms);
        release(Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    LocalProfile added(const char *name)
    {
        // Distinct creation times make distinct ids.
        clock->advance(1);
        // Dereferenced at once, so call this only while there is room for another profile. The new
        // profile does not become active.
        return *tesk::testing::waitFor(profiles.addProfile(QString::fromUtf8(name)));
    }
    // Cards are numbered from 0, with the add card after the last profile. `index` must exist and
    // the panel must have the focus: otherwise the presses change nothing and the loop does not
    // end. At most one of the two loops runs.
    void focus(int index)
    {
        while (panel->focusedIndex() > index)
            press(Qt::Key_Left);
        while (panel->focusedIndex() < index)
            press(Qt::Key_Right);
    }
    // Looks at the topmost dialog only and returns null when it never becomes a `Dialog`, so
    // callers assert on the result before using it.
    template <typename Dialog>
    Dialog *openDialog()
    {
        tesk::testing::pumpUntil([this] { return qobject_cast<Dialog *>(dialogs.top()) != nullptr; });
        return qobject_cast<Dialog *>(dialogs.top());
    }
    // Needs the whole text to match, so an earlier message still on show does not satisfy it.
    bool snackShows(const QString &text)
    {
        return tesk::testing::pumpUntil([this, text] { return snacks.text() == text; });
    }
};

TEST_F(ProfileBodyPanelTest, OkActivatesOnlyWhenReleasedWithin450Milliseconds)
{
    // Guards the setup: from the menu layer every key below would be refused.
    ASSERT_EQ(nav.layer(), TvNavLayer::body);
    const LocalProfile kids = added("Niños");
    focus(1);
    holdOk(450); // a long press on another profile: the delete question, not a switch
    auto *question = openDialog<ProfileDeleteDialogController>();
    ASSERT_NE(question, nullptr);
    question->handleKey(KeyInput::classify(Qt::Key_Escape, true, false));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    EXPECT_EQ(profiles.activeId(), QStringLiteral("default"));
    EXPECT_EQ(profiles.profiles().size(), 2);

    // The focus is still on card 1 after the refused question, and one millisecond less turns the
    // same gesture into a switch.
    holdOk(449);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return profiles.activeId() == kids.id; }));
    EXPECT_TRUE(snackShows(QStringLiteral("Perfil activo: Niños — historial y favoritos propios")));

    holdOk(10); // the active profile: a hint, nothing changes
    EXPECT_TRUE(snackShows(QStringLiteral("Este es tu perfil actual · renómbralo en Ajustes → Cuenta y perfiles")));
    EXPECT_EQ(profiles.activeId(), kids.id);
}

TEST_F(ProfileBodyPanelTest, ALongPressOffersRemovalOnlyForAnotherNonDefaultProfile)
{
    const LocalProfile kids = added("Niños");
    holdOk(450); // default and active
    // With two profiles the cards are default 0, "Niños" 1 and add 2.
    focus(2);
    holdOk(450); // the add card
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(snacks.text().isEmpty()) << "released after a long press it does not activate";

    focus(1);
    // Pressed without a release, unlike `holdOk()`, to show that the question opens while OK is
    // still down.
    press(Qt::Key_Return);
    clock->advance(450);
    auto *question = openDialog<ProfileDeleteDialogController>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("¿Eliminar perfil \"Niños\"?"));
    EXPECT_EQ(question->message(), QStringLiteral("Se borrará su historial, favoritos y preferencias."));
    release(Qt::Key_Return); // the release that follows is the dialog's, and it ignores it
    EXPECT_TRUE(question->handleKey(KeyInput::classify(Qt::Key_Left, true, false)));
    // Left was handled without closing the question; the Return after it is what erases the
    // profile.
    EXPECT_EQ(dialogs.top(), question);
    question->handleKey(KeyInput::classify(Qt::Key_Return, true, false));
    ASSERT_TRUE(snackShows(QStringLiteral("Perfil eliminado: Niños")));
    EXPECT_EQ(profiles.profiles().size(), 1);
    // The index did not change, but the row did: with "Niños" gone, card 1 is the add card.
    EXPECT_EQ(panel->focusedIndex(), 1); // the add card
}

TEST_F(ProfileBodyPanelTest, ArrowsRepeatsAndTheLayerDecideWhatIsHandled)
{
    EXPECT_EQ(panel->hint(), QStringLiteral("←→ elegir · OK activar · mantén OK eliminar"));
    EXPECT_FALSE(press(Qt::Key_Left)) << "Left at the first card reaches the shell";
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(panel->focusedIndex(), 1);
    // The two ends differ: Left at the first card is passed on so that the shell can leave the
    // panel, while Right at the last card is swallowed and the focus stays.
    EXPECT_TRUE(press(Qt::Key_Right, true)) << "consumed at the add card";
    EXPECT_EQ(panel->focusedIndex(), 1);
    // Holding the key produces repeats, and these must neither leak to the shell nor count as new
    // presses.
    EXPECT_TRUE(press(Qt::Key_Return, true)) << "an OK repeat is consumed";
    EXPECT_FALSE(press(Qt::Key_Up));
    EXPECT_TRUE(press(Qt::Key_Left, true));
    EXPECT_EQ(panel->focusedIndex(), 0);

    nav.exitToMenu();
    EXPECT_FALSE(panel->hasFocus());
    EXPECT_EQ(panel->hint(), QStringLiteral("→ para entrar"));
    // From the menu, even the keys the panel normally handles are refused, and the focused card is
    // kept.
    EXPECT_FALSE(press(Qt::Key_Right));
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_EQ(panel->focusedIndex(), 0);
}

TEST_F(ProfileBodyPanelTest, AnEmptyNameCreatesAnActiveNumberedProfileThatKeepsTheFocusUntilFive)
{
    // Only the default profile exists, so card 1 is the add card.
    focus(1);
    holdOk(10);
    auto *create = openDialog<TextEntryDialogController>();
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->heading(), QStringLiteral("Nuevo perfil"));
    EXPECT_EQ(create->maxLength(), 16);
    EXPECT_TRUE(create->showCounter());
    // An empty name is accepted here, unlike when renaming: the profile is numbered, and as the
    // second one it becomes "Perfil 2".
    create->submit(QString());
    ASSERT_TRUE(snackShows(QStringLiteral("Perfil creado: Perfil 2")));
    EXPECT_EQ(profiles.active().name, QStringLiteral("Perfil 2"));
    // The new profile takes index 1 and pushes the add card to 2, so an unchanged index now points
    // at the profile just created.
    EXPECT_EQ(panel->focusedIndex(), 1);
    EXPECT_TRUE(panel->cards().at(1).toMap().value(QStringLiteral("active")).toBool());

    for (const char *name : {"C", "D", "E"})
        added(name);
    // Two profiles plus three make five, at 0 to 4. The add card remains at 5, but OK on it now
    // gives a message instead of the name dialog.
    focus(5);
    holdOk(10);
    EXPECT_TRUE(snackShows(QStringLiteral("Máximo 5 perfiles por cuenta")));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(ProfileBodyPanelTest, AProfilesLanguageIsAppliedWhenItIsActivated)
{
    const LocalProfile luis = added("Luis");
    const LocalProfile ana = added("Ana");
    // A language is saved for whichever profile is active, so Ana has to be active for a moment.
    // These switches bypass the panel and leave the interface in Spanish, as the check on Luis
    // confirms.
    tesk::testing::waitFor(profiles.switchTo(ana.id));
    tesk::testing::waitFor(profiles.saveLocaleForActive(QStringLiteral("pt")));
    tesk::testing::waitFor(profiles.switchTo(QStringLiteral("default")));

    focus(1); // Luis: no language of his own
    holdOk(10);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return profiles.activeId() == luis.id; }));
    EXPECT_EQ(language.locale(), QStringLiteral("es"));
    focus(2);
    holdOk(10);
    // Waits for both, since the language may change after the active id does; checking it straight
    // after the id could read the old one.
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return profiles.activeId() == ana.id && language.locale() == "pt"; }));
    EXPECT_EQ(AppStrings::currentLocale(), QStringLiteral("pt"));
    // The expected text is translated here, after the switch, so it matches only if the panel also
    // composed its message in the new language.
    EXPECT_TRUE(snackShows(AppStrings::tr("Perfil activo") + ": Ana — " + AppStrings::tr("historial y favoritos propios")));
    // Keeps the line above honest: with no Portuguese translation, `tr()` could give back the
    // Spanish text and that comparison would pass without proving anything.
    EXPECT_NE(AppStrings::tr("Perfil activo"), QStringLiteral("Perfil activo"));
}

TEST_F(ProfileBodyPanelTest, LeavingAProfileWithBlocksWhileLockedAsksThePin)
{
    // Makes the parental service follow the active profile, so blocks belong to the profile in use
    // and a switch changes which ones apply.
    followActiveProfile(profiles, parental); // as the start sequence links them
    const LocalProfile kids = added("Niños");
    tesk::testing::waitFor(parental.setupPin(QStringLiteral("1234")));
    // The block lands on the default profile, which is still active; "Niños" was added but not
    // switched to.
    tesk::testing::waitFor(parental.blockPlaylist(QStringLiteral("p1")));
    focus(1);
    holdOk(10);
    auto *overlay = openDialog<PinEntryOverlayController>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->heading(), QStringLiteral("Control de acceso (PIN)"));
    // Refusing the PIN cancels the switch altogether, so the default profile stays active.
    overlay->handleKey(KeyInput::classify(Qt::Key_Escape, true, false));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    EXPECT_EQ(profiles.activeId(), QStringLiteral("default"));

    holdOk(10);
    overlay = openDialog<PinEntryOverlayController>();
    ASSERT_NE(overlay, nullptr);
    // Each digit starts at zero: Up is pressed as many times as its value, then Right moves on. No
    // OK is sent; the Right after the fourth digit completes the entry.
    for (int digit : {1, 2, 3, 4}) {
        for (int i = 0; i < digit; ++i)
            overlay->handleKey(KeyInput::classify(Qt::Key_Up, true, false));
        overlay->handleKey(KeyInput::classify(Qt::Key_Right, true, false));
    }
    // Waits on the parental side, which learns of the switch through the link, so the next step
    // starts with the new profile's blocks in force.
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return parental.activeProfileId() == kids.id; }));

    // The kids' profile has no blocks of its own: leaving it asks nothing.
    focus(0);
    holdOk(10);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return profiles.activeId() == QStringLiteral("default"); }));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(ProfileBodyPanelTest, DeletingAnotherProfileWhileLockedAsksThePinFirst)
{
    followActiveProfile(profiles, parental);
    added("Niños");
    tesk::testing::waitFor(parental.setupPin(QStringLiteral("1234")));
    // What counts is the block on the active profile; the one to be deleted has none.
    tesk::testing::waitFor(parental.blockPlaylist(QStringLiteral("p1")));
    focus(1);
    press(Qt::Key_Return);
    clock->advance(450);
    // Held for 450 milliseconds as for any removal, but the PIN has to come before the question.
    auto *overlay = openDialog<PinEntryOverlayController>();
    ASSERT_NE(overlay, nullptr) << "the removal question came without the PIN";
    release(Qt::Key_Return);
    overlay->handleKey(KeyInput::classify(Qt::Key_Escape, true, false));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    EXPECT_EQ(profiles.profiles().size(), 2) << "refused: nobody is erased";
}

TEST_F(ProfileBodyPanelTest, TheNameDialogIgnoresEmptyAndUnchangedNames)
{
    QObject caller;
    // Surrounding spaces are trimmed before the comparison: the first input becomes empty and the
    // second equals the current name, so neither is a change.
    for (const QString &typed : {QStringLiteral("   "), QStringLiteral("TESK ")}) {
        // The task is held without waiting, because it finishes only once the dialog has been
        // answered; waiting here would block the `submit()` below.
        auto renaming = showProfileRenameDialog(&dialogs, &snacks, &profiles, &caller);
        auto *dialog = openDialog<TextEntryDialogController>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->heading(), QStringLiteral("Renombrar perfil"));
        EXPECT_EQ(dialog->text(), QStringLiteral("TESK"));
        EXPECT_EQ(dialog->confirmLabel(), QStringLiteral("Guardar"));
        dialog->submit(typed);
        tesk::testing::waitFor(std::move(renaming));
        EXPECT_EQ(profiles.active().name, QStringLiteral("TESK"));
        // A rename that changed nothing must stay silent. This works as no earlier step of the
        // test has shown a message.
        EXPECT_TRUE(snacks.text().isEmpty());
    }
    auto renaming = showProfileRenameDialog(&dialogs, &snacks, &profiles, &caller);
    openDialog<TextEntryDialogController>()->submit(QStringLiteral(" Salón "));
    // When the task ends the message is already set, so the checks below need no further pumping.
    tesk::testing::waitFor(std::move(renaming));
    EXPECT_EQ(profiles.active().name, QStringLiteral("Salón"));
    EXPECT_EQ(snacks.text(), QStringLiteral("Perfil renombrado a \"Salón\""));
}

} // namespace
