/*
 * Checks the parental control pages from the viewer's side: tests tap rows, press keys on the
 * dialogs that open, and compare row texts, snack bar texts and the state held by the service. The
 * fixture starts the screen as a detached coroutine over its own stacks, so a test acts on the
 * page or dialog on top and waits for the result. Some steps call the services directly, to
 * prepare a state or to see an open page follow it. The manual clock moves only when a test
 * advances it, which makes unlock periods exact to the millisecond.
 */
#include "profiles/parental/parental_settings_screen.h"

#include "content/account/local_profile_service.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "profiles/parental/parental_control_service.h"
#include "profiles/parental/pin_entry_overlay.h"
#include "profiles/parental/recovery_code_dialog.h"
#include "profiles/dialogs/text_entry_dialog.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace tesk;

namespace {

KeyInput down(int key)
{
    return KeyInput::classify(key, true, false);
}

// The parental pages over their own page stack, dialogs and snack bars, on a private
// preference file and secure store. PIN derivations run in workers: waits are for events.
struct ParentalSettingsScreenTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the clock, preferences and
    // secure store outlive the services that hold pointers to them, and the screen goes before the
    // stacks it was given.
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    ParentalControlService parental{&secrets, &prefs.store()};
    LocalProfileService profiles{&prefs.store()};
    PageHost pages;
    DialogHost dialogs;
    SnackBarHost snacks;
    PlaylistSourceList playlists;
    std::unique_ptr<ParentalSettingsScreen> screen;
    // Shared with the detached coroutine, which sets it when run() returns; holding its own
    // reference, the coroutine never writes to a freed flag.
    std::shared_ptr<bool> finished = std::make_shared<bool>(false);

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        tesk::testing::waitFor(parental.init());
        tesk::testing::waitFor(profiles.init());
        ParentalSettingsScreen::Services services;
        services.parental = &parental;
        services.profiles = &profiles;
        services.pages = &pages;
        services.dialogs = &dialogs;
        services.snacks = &snacks;
        services.loadPlaylists = [this]() -> QCoro::Task<PlaylistSourceList> { co_return PlaylistSourceList(playlists); };
        screen = std::make_unique<ParentalSettingsScreen>(services);
        // The lambda must capture nothing: captures live in the closure, which is gone when SetUp
        // returns, while parameters are copied into the coroutine frame and stay valid across
        // co_await.
        auto body = [](ParentalSettingsScreen *shown, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await shown->run();
            *done = true;
        };
        detach(body(screen.get(), finished), "test: parental settings");
    }
    void TearDown() override
    {
        // Close what is open as the user or the program would, then the pages.
        for (int i = 0; i < 20 && dialogs.top(); ++i) {
            // Escape would not do for these two: the recovery dialog ignores it, and a locked PIN
            // overlay swallows it. They are closed through their controllers instead.
            if (auto *overlay = qobject_cast<PinEntryOverlayController *>(dialogs.top()))
                overlay->dismiss();
            else if (auto *recovery = qobject_cast<RecoveryCodeDialogController *>(dialogs.top()))
                recovery->confirm();
            else
                dialogs.top()->handleKey(down(Qt::Key_Escape));
            tesk::testing::pumpUntil([this, top = dialogs.top()] { return dialogs.top() != top; });
        }
        // Emptying the page stack is what lets run() return; the wait after it gives the coroutine
        // time to finish before the members it uses are destroyed.
        while (pages.top())
            pages.pop(pages.top());
        EXPECT_TRUE(tesk::testing::pumpUntil([this] { return *finished; }));
    }

    // Null when the stack is empty or another kind of page is on top; overlay() does the same for
    // dialogs.
    TvSettingsListPage *page() { return qobject_cast<TvSettingsListPage *>(pages.top()); }
    PinEntryOverlayController *overlay() { return qobject_cast<PinEntryOverlayController *>(dialogs.top()); }
    QStringList ids()
    {
        QStringList list;
        if (page())
            for (const TvSettingsRow &row : page()->list()->rows())
                list << row.id;
        return list;
    }
    // Needs a list page on top, as page() is not checked here. Tests use the pointer at once and
    // look the row up again after a change.
    const TvSettingsRow *row(const char *id)
    {
        for (const TvSettingsRow &each : page()->list()->rows())
            if (each.id == QString::fromUtf8(id))
                return &each;
        return nullptr;
    }
    QString subtitleOf(const char *id) { return row(id) ? row(id)->subtitle : QStringLiteral("<no row>"); }
    QString titleOf(const char *id) { return row(id) ? row(id)->title : QStringLiteral("<no row>"); }
    // OK on a row of the page on top (as a tap: the focus goes there first).
    void choose(const char *id)
    {
        // Rows can arrive later than their page, so the tap waits for the id. On failure the
        // assertion leaves only choose(), not the test that called it, and prints the ids that
        // were there.
        ASSERT_TRUE(tesk::testing::pumpUntil([this, id] { return ids().contains(QString::fromUtf8(id)); }))
                << id << " not in " << ids().join(QLatin1Char(',')).toStdString();
        page()->list()->tap(int(ids().indexOf(QString::fromUtf8(id))));
        // Runs what the tap queued, which lets tests check right afterwards that no dialog opened.
        QCoreApplication::processEvents();
    }
    // The heading is compared too, because one PIN overlay can follow another: a PIN change goes
    // from "Cambiar PIN" to "Nuevo PIN", and the type alone would match the old one.
    bool overlayOpen(const char *heading)
    {
        return tesk::testing::pumpUntil([this, heading] { return overlay() && overlay()->heading() == QString::fromUtf8(heading); });
    }
    // Enters digits on the overlay with the arrows: Up to each digit, Right to confirm.
    void enter(const QString &digits)
    {
        ASSERT_NE(overlay(), nullptr);
        // Kept for the whole entry, so that all digits go to one controller even if the top of the
        // stack changes on the last one.
        PinEntryOverlayController *shown = overlay();
        // Each position starts at 0, so a digit takes as many Ups as its value: "1234" is 1+2+3+4
        // = 10 Ups and four Rights, and a 0 is a bare Right. The Right after the last digit
        // completes the entry.
        for (QChar c : digits) {
            for (int i = 0; i < c.digitValue(); ++i)
                shown->handleKey(down(Qt::Key_Up));
            shown->handleKey(down(Qt::Key_Right));
        }
    }
    // Sets the PIN through the service, skipping the dialogs, and leaves the session locked, so
    // the next protected change has to ask.
    void setUpPin()
    {
        tesk::testing::waitFor(parental.setupPin(QStringLiteral("1234")));
        ASSERT_TRUE(parental.state().pinEnabled);
        ASSERT_FALSE(parental.isSessionUnlocked());
    }
    bool snackShows(const char *text)
    {
        return tesk::testing::pumpUntil([this, text] { return snacks.text() == QString::fromUtf8(text); });
    }
};

TEST_F(ParentalSettingsScreenTest, MainPageRowsFollowTheProfilesAndTheState)
{
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return page() != nullptr; }));
    EXPECT_EQ(page()->list()->title(), QStringLiteral("Control Parental"));
    EXPECT_EQ(ids(), (QStringList{"about", "profile_scope", "pin", "lists", "filters"}));
    EXPECT_EQ(titleOf("profile_scope"), QStringLiteral("Perfil: TESK"));
    EXPECT_TRUE(row("profile_scope")->disabled);
    EXPECT_TRUE(row("about")->isHeader);
    EXPECT_EQ(subtitleOf("pin"), QStringLiteral("Sin PIN · pulsa para activar"));
    EXPECT_EQ(subtitleOf("lists"), QStringLiteral("Ninguna lista bloqueada"));
    EXPECT_EQ(subtitleOf("filters"), QStringLiteral("Sin filtros activos"));

    // A second profile gives the copy function a target, so the "apply_profiles" row appears; with
    // one profile it is absent.
    tesk::testing::waitFor(profiles.addProfile(QStringLiteral("Niños")));
    EXPECT_EQ(ids(), (QStringList{"about", "profile_scope", "pin", "lists", "filters", "apply_profiles"}));
    tesk::testing::waitFor(parental.enableFilter(QStringLiteral("horror")));
    tesk::testing::waitFor(parental.addCustomKeyword(QStringLiteral("ZOMBI")));
    tesk::testing::waitFor(parental.blockPlaylist(QStringLiteral("p1")));
    EXPECT_EQ(subtitleOf("filters"), QStringLiteral("1 filtro(s) activo(s)")); // keywords are not counted
    EXPECT_EQ(subtitleOf("lists"), QStringLiteral("1 bloqueada(s)"));
    setUpPin();
    EXPECT_EQ(subtitleOf("pin"), QStringLiteral("PIN configurado"));
    tesk::testing::waitFor(parental.unlockSession(30));
    EXPECT_EQ(subtitleOf("pin"), QStringLiteral("Activo · sesión desbloqueada"));
}

// Goes through the whole life of a PIN in the interface: setup with two entries, the recovery
// code, then recovery, which removes the PIN rather than replacing it.
TEST_F(ParentalSettingsScreenTest, SetupShowsTheRecoveryCodeOnceAndTheCodeSwitchesParentalControlOff)
{
    choose("pin");
    EXPECT_EQ(ids(), QStringList{"pin_setup"});
    choose("pin_setup");
    ASSERT_TRUE(overlayOpen("Crear PIN de control parental"));
    enter(QStringLiteral("1234"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<RecoveryCodeDialogController *>(dialogs.top()); }));
    auto *recovery = qobject_cast<RecoveryCodeDialogController *>(dialogs.top());
    // Copied while the dialog is open, as the test needs it below, after the dialog is gone.
    const QString code = recovery->code();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{8}$")).match(code).hasMatch()) << code.toStdString();
    recovery->handleKey(down(Qt::Key_Escape)); // Back does not hide the code
    EXPECT_EQ(dialogs.top(), recovery);
    recovery->handleKey(down(Qt::Key_Return));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    EXPECT_TRUE(parental.state().pinEnabled);
    EXPECT_EQ(ids(), (QStringList{"pin_change", "pin_lock", "pin_disable", "pin_recover"}));
    EXPECT_EQ(titleOf("pin_lock"), QStringLiteral("Desbloquear sesión"));
    EXPECT_EQ(subtitleOf("pin_lock"), QStringLiteral("Acceso temporal 30 min"));
    EXPECT_EQ(titleOf("pin_recover"), QStringLiteral("¿Olvidaste tu PIN?"));
    EXPECT_EQ(subtitleOf("pin_recover"), QStringLiteral("Usa tu código de recuperación"));

    choose("pin_recover");
    ASSERT_TRUE(overlayOpen("¿Olvidaste tu PIN?"));
    EXPECT_EQ(overlay()->length(), 8);
    enter(code);
    ASSERT_TRUE(snackShows("Control parental desactivado"));
    EXPECT_FALSE(parental.state().pinEnabled);
    EXPECT_EQ(ids(), QStringList{"pin_setup"});
    pages.pop(pages.top());
    EXPECT_EQ(subtitleOf("pin"), QStringLiteral("Sin PIN · pulsa para activar"));
}

TEST_F(ParentalSettingsScreenTest, ALockedFilterChangeAsksThePinThenStaysOpenFiveMinutes)
{
    setUpPin();
    choose("filters");
    EXPECT_EQ(ids(), (QStringList{"filter_adult", "filter_horror", "filter_religious", "filter_extreme_violence",
                                  "custom_keywords"}));
    EXPECT_EQ(titleOf("filter_horror"), QStringLiteral("Terror y Gore"));
    EXPECT_EQ(row("filter_horror")->trailing, QStringLiteral("toggle_off"));
    choose("filter_horror");
    ASSERT_TRUE(overlayOpen("Modificar filtros"));
    overlay()->handleKey(down(Qt::Key_Escape)); // refused: nothing changes
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    EXPECT_FALSE(parental.state().enabledFilterIds.contains(QStringLiteral("horror")));

    choose("filter_horror");
    ASSERT_TRUE(overlayOpen("Modificar filtros"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return parental.state().enabledFilterIds.contains(QStringLiteral("horror")); }));
    EXPECT_EQ(row("filter_horror")->trailing, QStringLiteral("toggle_on"));
    EXPECT_TRUE(parental.isSessionUnlocked());
    // Five minutes are 300000 ms. At 299999 the filter can still be switched off without a PIN; 1
    // ms later the PIN is asked again, although a change was just made, so the period runs from
    // the unlock and a change does not extend it.
    clock->advance(5 * 60 * 1000 - 1);
    choose("filter_horror"); // still open: no PIN, either direction
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(parental.state().enabledFilterIds.contains(QStringLiteral("horror")));
    clock->advance(1);
    choose("filter_horror");
    EXPECT_TRUE(overlayOpen("Modificar filtros"));
}

TEST_F(ParentalSettingsScreenTest, TheLockRowLocksAtOnceAndUnlocksThirtyMinutesWithThePin)
{
    setUpPin();
    choose("pin");
    EXPECT_EQ(subtitleOf("pin_change"), QStringLiteral("Requiere PIN actual"));
    choose("pin_lock");
    ASSERT_TRUE(overlayOpen("Desbloquear"));
    EXPECT_EQ(overlay()->subtitle(), QStringLiteral("PIN para acceso temporal (30 min)"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return parental.isSessionUnlocked(); }));
    EXPECT_EQ(titleOf("pin_lock"), QStringLiteral("Bloquear ahora"));
    EXPECT_EQ(subtitleOf("pin_change"), QStringLiteral("Sesión desbloqueada"));
    // At 1799999 ms of the 1800000 the session is still open, so the lock that follows comes from
    // the row and not from the period running out.
    clock->advance(30 * 60 * 1000 - 1);
    EXPECT_TRUE(parental.isSessionUnlocked());
    choose("pin_lock"); // no PIN to lock
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return !parental.isSessionUnlocked(); }));
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(titleOf("pin_lock"), QStringLiteral("Desbloquear sesión"));
}

TEST_F(ParentalSettingsScreenTest, ChangingThePinKeepsTheFirstOverlayOnAWrongPinAndRestartsOnAMismatch)
{
    setUpPin();
    choose("pin");
    choose("pin_change");
    ASSERT_TRUE(overlayOpen("Cambiar PIN"));
    // Remembered to show that a wrong PIN keeps the same controller rather than closing it and
    // opening a new one.
    PinEntryOverlayController *first = overlay();
    enter(QStringLiteral("9999"));
    ASSERT_TRUE(tesk::testing::pumpUntil([first] { return first->showError(); }));
    EXPECT_EQ(overlay(), first);
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(overlayOpen("Nuevo PIN"));
    enter(QStringLiteral("5555"));
    // One digit off in the confirmation. The mismatch is known as soon as the last digit is in, so
    // the checks below need no wait, and both entries have to be made again.
    enter(QStringLiteral("5556"));
    EXPECT_EQ(overlay()->bottomText(), QStringLiteral("Los PINs no coinciden. Intenta de nuevo."));
    EXPECT_EQ(overlay()->heading(), QStringLiteral("Nuevo PIN"));
    enter(QStringLiteral("5555"));
    enter(QStringLiteral("5555"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return dialogs.count() == 0; }));
    // Asks the service itself, since closed dialogs alone do not prove that the new PIN was
    // stored.
    EXPECT_TRUE(tesk::testing::waitFor(parental.verifyPin(QStringLiteral("5555"))));
}

TEST_F(ParentalSettingsScreenTest, WithoutAPinListsAndKeywordsChangeWithoutAsking)
{
    PlaylistSource source;
    source.id = QStringLiteral("p7");
    source.name = QStringLiteral("Mi lista");
    playlists = {source};
    choose("lists");
    // The hint and the playlist row are awaited together, as the loader is a coroutine and the
    // page may show before its result.
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return ids() == QStringList{"hint", "list_p7"}; })) << ids().join(',').toStdString();
    EXPECT_EQ(subtitleOf("list_p7"), QStringLiteral("Visible"));
    choose("list_p7");
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(parental.state().blockedPlaylistIds, QStringList{QStringLiteral("p7")});
    EXPECT_EQ(subtitleOf("list_p7"), QStringLiteral("Bloqueada · oculta del contenido"));
    EXPECT_EQ(row("list_p7")->trailing, QStringLiteral("toggle_on"));
    pages.pop(pages.top());

    choose("filters");
    EXPECT_EQ(subtitleOf("custom_keywords"), QStringLiteral("Añadir hasta 10 palabras"));
    choose("custom_keywords");
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return page()->list()->title() == QStringLiteral("Palabras clave propias"); }));
    EXPECT_EQ(ids(), (QStringList{"add", "empty"}));
    EXPECT_EQ(subtitleOf("add"), QStringLiteral("0/10 · oculta contenido que la contenga"));
    choose("add");
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<TextEntryDialogController *>(dialogs.top()); }));
    auto *input = qobject_cast<TextEntryDialogController *>(dialogs.top());
    EXPECT_EQ(input->heading(), QStringLiteral("Añadir palabra clave"));
    EXPECT_EQ(input->maxLength(), 24);
    // 29 characters go in, 25 without the outer blanks. Trimming before cutting would leave
    // "TERROR SANGRIENTO EXTREM", so the expected text below also fixes the order of the two
    // steps.
    input->submit(QStringLiteral("  terror sangriento extremo  "));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return !parental.state().customKeywords.isEmpty(); }));
    // Cut to 24 characters (two blanks and 22 letters), then trimmed; the service keeps capitals.
    EXPECT_EQ(parental.state().customKeywords.first(), QStringLiteral("TERROR SANGRIENTO EXTR"));
    EXPECT_EQ(ids().mid(0, 1), QStringList{"add"});
    EXPECT_EQ(subtitleOf("add"), QStringLiteral("1/10 · oculta contenido que la contenga"));
}

TEST_F(ParentalSettingsScreenTest, KeywordsStopAtTenShowAtMostThreeAndALapsedUnlockAsksBeforeARemoval)
{
    for (int i = 0; i < 10; ++i)
        tesk::testing::waitFor(parental.addCustomKeyword(QStringLiteral("PALABRA%1").arg(i)));
    setUpPin();
    choose("filters");
    EXPECT_EQ(subtitleOf("custom_keywords"), QStringLiteral("PALABRA0, PALABRA1, PALABRA2"));
    choose("custom_keywords");
    ASSERT_TRUE(overlayOpen("Palabras clave propias"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return ids().contains(QStringLiteral("kw_PALABRA9")); }));
    // At ten keywords the row refuses with a message before opening the text dialog, even though
    // the session is unlocked.
    choose("add");
    EXPECT_TRUE(snackShows("Máximo 10 palabras"));
    EXPECT_EQ(dialogs.count(), 0);

    clock->advance(5 * 60 * 1000); // the unlock that opened the page lapses
    // The page stays open after the unlock lapses, so having got in is not enough: the removal has
    // to ask again.
    choose("kw_PALABRA3");
    ASSERT_TRUE(overlayOpen("Palabras clave propias"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return parental.state().customKeywords.size() == 9; }));
    EXPECT_FALSE(parental.state().customKeywords.contains(QStringLiteral("PALABRA3")));
}

TEST_F(ParentalSettingsScreenTest, ALockedCopyAsksThePinAndAFailedCopySaysSo)
{
    const std::optional<LocalProfile> kids = tesk::testing::waitFor(profiles.addProfile(QStringLiteral("Niños")));
    ASSERT_TRUE(kids);
    setUpPin();
    tesk::testing::waitFor(parental.enableFilter(QStringLiteral("adult")));
    choose("apply_profiles");
    EXPECT_EQ(ids(), (QStringList{"hdr", "all", "pf_" + kids->id}));
    EXPECT_EQ(titleOf("hdr"), QStringLiteral("Copiar los bloqueos de TESK a:"));
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // throughout choose().
    choose(("pf_" + kids->id).toUtf8().constData());
    ASSERT_TRUE(overlayOpen("Aplicar bloqueos a otros perfiles"));
    enter(QStringLiteral("1234"));
    ASSERT_TRUE(snackShows("Bloqueos copiados a Niños"));
    // Reads the other profile's stored entry directly, since the snack bar text does not prove
    // that anything was written.
    const QString copied = prefs->getString(QStringLiteral("tesk_parental_blocks_v2.") + kids->id).value_or(QString());
    EXPECT_TRUE(copied.contains(QStringLiteral("\"adult\""))) << copied.toStdString();

    // A directory in place of the preference file makes the next write fail. The file has to go
    // first, as mkdir() does not replace it.
    ASSERT_TRUE(QFile::remove(prefs.filePath()));
    ASSERT_TRUE(QDir().mkdir(prefs.filePath()));
    choose("all"); // still unlocked: no PIN
    EXPECT_TRUE(snackShows("No se pudieron copiar los bloqueos"));
    QDir(prefs.filePath()).removeRecursively();
}

} // namespace
