/*
 * Checks the terms of use from the stored answer up to the gate that opens the shell. The service,
 * the texts and the screen's key handling are first tested alone, the screen with counters as its
 * callbacks. The gate tests then join them: a gate stays in Checking until start() has read the
 * stored version, then goes to Accepted or to Terms, where keys sent to its screen controller
 * store the acceptance or ask the application to exit. The answer comes asynchronously, so these
 * tests wait for the gate to leave Checking before they send keys. Stored values live in scoped
 * preferences, made anew for a test or a table row.
 */
#include "shell/app/terms_gate_controller.h"
#include "shell/app/terms_screen_controller.h"
#include "shell/app/terms_service.h"
#include "shell/app/terms_texts.h"

#include "build_settings.h"
#include "platform/async/clock.h"
#include "shell/ui/application_exit.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using namespace Qt::StringLiterals;

TEST(TermsService, AcceptedOnlyAboveVersionZero)
{
    struct Case {
        std::optional<qint64> stored;
        bool accepted;
    };
    // The rule is a lower bound, not an equality: 2 counts as accepted although accept() writes 1,
    // while zero and negative versions count the same as no value.
    const Case cases[] = {{std::nullopt, false}, {0, false}, {-3, false}, {1, true}, {2, true}};
    for (const Case &c : cases) {
        // New preferences for each row, so that a row without a stored value finds the key missing
        // and not the number left by another row.
        testing::ScopedPreferences prefs;
        if (c.stored)
            prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), *c.stored);
        // The -99 only labels the row without a stored value in a failure message; it is not one
        // of the tested versions.
        EXPECT_EQ(QCoro::waitFor(TermsService::isAccepted()), c.accepted) << c.stored.value_or(-99);
    }
    testing::ScopedPreferences prefs;
    // The text "1" would pass if it were converted to a number, so this fails as soon as the read
    // starts to convert between types.
    prefs->setString(QStringLiteral("tesk.tc.accepted_version"), QStringLiteral("1"));
    EXPECT_FALSE(QCoro::waitFor(TermsService::isAccepted())) << "a mistyped value is an unreadable one";
}

TEST(TermsService, AcceptStoresVersionOneAndTheUtcMoment)
{
    testing::ScopedPreferences prefs;
    ScopedManualClock clock;
    // The clock runs one hour (3600 s) ahead of UTC, so 05:06:07.089 must be stored as
    // 04:06:07.089 with a Z. A store that kept the local digits would write 05. The 89 ms also
    // show that the fraction is padded to three digits.
    clock->setWallTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600));
    QCoro::waitFor(TermsService::accept());
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.tc.accepted_version"), 0), 1);
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk.tc.accepted_at"), QString()), QStringLiteral("2026-03-04T04:06:07.089Z"));
}

TEST(TermsTexts, SevenClausesPerLanguageWithTheMakerAndTheTermsAddress)
{
    const QString maker = QStringLiteral(TESK_MAKER_NAME);
    const QString url = QStringLiteral(TESK_TERMS_URL);
    for (const QStringList &clauses : {TermsTexts::spanishClauses(), TermsTexts::englishClauses()}) {
        // ASSERT and not EXPECT: the lines below index up to clauses[6], which would be out of
        // range on a shorter list.
        ASSERT_EQ(clauses.size(), 7);
        // Each clause carries its own number in its text, one above its index: clauses[0] starts
        // with "1. ".
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(clauses[i].startsWith(QString::number(i + 1) + QStringLiteral(". "))) << qPrintable(clauses[i]);
        // Index 2 is clause 3, which must open with the maker's name; index 6 is clause 7, which
        // must close with the address in brackets.
        EXPECT_TRUE(clauses[2].startsWith(QStringLiteral("3. ") + maker + QLatin1Char(' ')));
        EXPECT_TRUE(clauses[6].endsWith(QStringLiteral(" (") + url + QStringLiteral(").")));
    }
    // The full text is the clauses with one blank line between them, so the checks on the clauses
    // hold for the joined text too.
    EXPECT_EQ(TermsTexts::spanishText(), TermsTexts::spanishClauses().join(QStringLiteral("\n\n")));
    EXPECT_EQ(TermsTexts::englishText(), TermsTexts::englishClauses().join(QStringLiteral("\n\n")));
    // The version number is written out here, so a change to the number shown must be made in this
    // line as well.
    EXPECT_EQ(TermsTexts::versionLine(), QStringLiteral("TESK Player v1.9.223 · ") + maker);
}

// The fixed texts of the screen, character for character (clause 5, the privacy
// clause, is the product's own wording and is checked for what it must say).
TEST(TermsTexts, FixedTextsAreExact)
{
    const QString maker = QStringLiteral(TESK_MAKER_NAME);
    const QString url = QStringLiteral(TESK_TERMS_URL);
    const QStringList spanish = TermsTexts::spanishClauses();
    const QStringList english = TermsTexts::englishClauses();
    ASSERT_EQ(spanish.size(), 7);
    ASSERT_EQ(english.size(), 7);
    struct Case {
        // The number printed in the clause, counted from 1; the loop below takes one off to get
        // the list index.
        int clause;
        QString es;
        QString en;
    };
    const Case cases[] = {
        {1,
         u"1. TESK Player es únicamente un REPRODUCTOR multimedia. No provee, vende, aloja ni distribuye canales, "
         u"películas, series, radios ni ningún otro contenido."_s,
         u"1. TESK Player is a media PLAYER only. It does not provide, sell, host or distribute channels, movies, "
         u"series, radio stations or any other content."_s},
        {2,
         u"2. El usuario agrega sus propias listas de reproducción (M3U u otras) y es el ÚNICO responsable de la "
         u"legalidad del contenido que cargue y de contar con los derechos o suscripciones necesarios en su país."_s,
         u"2. Users add their own playlists (M3U or others) and are SOLELY responsible for the legality of the content "
         u"they load and for holding the required rights or subscriptions in their country."_s},
        {3,
         u"3. "_s + maker
                 + u" no tiene afiliación con ningún proveedor de listas ni con las marcas o plataformas que aparezcan "
                   u"en los catálogos cargados por el usuario."_s,
         u"3. "_s + maker
                 + u" is not affiliated with any playlist provider or with the brands/platforms appearing in user-loaded "
                   u"catalogs."_s},
        {4,
         u"4. Los metadatos e imágenes (p. ej. TMDB) se usan solo con fines informativos. Las marcas y logotipos "
         u"pertenecen a sus dueños. Este producto usa la API de TMDB sin estar avalado ni certificado por TMDB."_s,
         u"4. Metadata and artwork (e.g. TMDB) are used for informational purposes only. Trademarks belong to their "
         u"owners. This product uses the TMDB API but is not endorsed or certified by TMDB."_s},
        {6,
         u"6. La app se ofrece \"tal cual\", sin garantías de ningún tipo. El uso indebido de contenidos puede violar "
         u"leyes locales: verifica la legislación de tu país."_s,
         u"6. The app is provided \"as is\", without warranties of any kind. Misuse of content may violate local "
         u"laws: check your country's legislation."_s},
        {7,
         u"7. Al pulsar ACEPTAR confirmas que leíste y aceptas estos Términos y la Política de Privacidad ("_s + url
                 + u")."_s,
         u"7. By pressing ACCEPT you confirm you have read and agree to these Terms and the Privacy Policy ("_s + url
                 + u")."_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(spanish[c.clause - 1], c.es) << c.clause;
        EXPECT_EQ(english[c.clause - 1], c.en) << c.clause;
    }

    // Privacy: stored locally; synced to the maker's servers for the account only,
    // encrypted in transit; never sold.
    const struct {
        // Looks for fragments, each on its own, so the wording around them and their order may
        // change without breaking the test. Index 4 is clause 5.
        QString clause;
        QStringList says;
    } privacy[] = {
        {spanish[4], {u"5. "_s, u"localmente"_s, u"servidores de "_s + maker, u"solo para esa cuenta"_s,
                      u"cifrados en tránsito"_s, u"Nunca vendemos tus datos."_s}},
        {english[4], {u"5. "_s, u"stored locally"_s, maker + u"'s servers"_s, u"for that account only"_s,
                      u"encrypted in transit"_s, u"never sold"_s}},
    };
    for (const auto &p : privacy)
        for (const QString &part : p.says)
            EXPECT_TRUE(p.clause.contains(part)) << qPrintable(p.clause) << " lacks " << qPrintable(part);

    EXPECT_EQ(TermsTexts::title(), u"Términos y Condiciones · Terms & Conditions"_s);
    EXPECT_EQ(TermsTexts::exitLabel(), u"Salir · Exit"_s);
    EXPECT_EQ(TermsTexts::acceptLabel(), u"Aceptar · Accept"_s);
    EXPECT_EQ(TermsTexts::hint(), u"↑↓ desplazar texto · ←→ elegir · OK confirmar"_s);
}

// Counts what the screen's callbacks were asked to do. The lambdas hold it by reference, so a test
// declares it before the controller, which is then destroyed first.
struct Calls {
    int accepts = 0;
    int exits = 0;
};

TEST(TermsScreenController, KeysMoveTheFocusScrollAndAct)
{
    Calls calls;
    TermsScreenController terms([&calls] { ++calls.accepts; }, [&calls] { ++calls.exits; });
    // 400 is not a multiple of the 160 that one key press scrolls, so the last step down has to be
    // cut short: 160, 320, then 400 and not 480.
    terms.setScrollRange(400);
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::AcceptButton);

    // One key event and the full state expected after it. In focus, 1 is Accept and 0 is Exit;
    // accepts and exits are running totals, not the change made by the step.
    struct Step {
        int key;
        bool pressed, repeat, handled;
        int focus;
        qreal scroll;
        int accepts, exits;
    };
    // All rows act on the same controller, so each starts from the state the row above left;
    // moving or removing one changes what later rows must expect. Keys that cannot move further,
    // such as Up at the top or Left on Exit, still count as handled, and the focus does not wrap.
    // The last row goes back by the same distance: 400 - 160 = 240.
    const Step steps[] = {
        {Qt::Key_Up, true, false, true, 1, 0, 0, 0},       // already at the top
        {Qt::Key_Down, true, false, true, 1, 160, 0, 0},
        {Qt::Key_Down, true, true, true, 1, 320, 0, 0},     // repeats scroll too
        {Qt::Key_Down, true, true, true, 1, 400, 0, 0},     // stops at the end
        {Qt::Key_Down, false, false, false, 1, 400, 0, 0},  // key-up ignored
        {Qt::Key_Left, true, false, true, 0, 400, 0, 0},
        {Qt::Key_Left, true, false, true, 0, 400, 0, 0},
        {Qt::Key_Right, true, false, true, 1, 400, 0, 0},
        {Qt::Key_Return, true, false, true, 1, 400, 1, 0},
        {Qt::Key_Return, true, true, true, 1, 400, 1, 0},   // held OK accepts once
        {Qt::Key_Return, false, true, false, 1, 400, 1, 0}, // X11 repeat release
        {Qt::Key_Select, true, false, true, 1, 400, 2, 0},
        {Qt::Key_A, true, false, false, 1, 400, 2, 0},
        {Qt::Key_Left, true, false, true, 0, 400, 2, 0},
        {Qt::Key_Enter, true, false, true, 0, 400, 2, 1},   // OK on Exit leaves
        {Qt::Key_Escape, true, false, true, 0, 400, 2, 2},
        {Qt::Key_Back, true, false, true, 0, 400, 2, 3},
        {Qt::Key_Up, true, false, true, 0, 240, 2, 3},
    };
    int n = 0;
    for (const Step &s : steps) {
        // Key releases are reported as not handled, whether or not they are marked as repeats, and
        // leave focus, scroll and totals alone.
        const bool handled = s.pressed ? terms.keyPressed(s.key, s.repeat) : terms.keyReleased(s.key, s.repeat);
        EXPECT_EQ(handled, s.handled) << "step " << n;
        EXPECT_EQ(terms.focusedButton(), s.focus) << "step " << n;
        EXPECT_EQ(terms.scrollTarget(), s.scroll) << "step " << n;
        EXPECT_EQ(calls.accepts, s.accepts) << "step " << n;
        EXPECT_EQ(calls.exits, s.exits) << "step " << n;
        ++n;
    }
}

TEST(TermsScreenController, ScrollFollowsTheRangeAndTheUsersOwnScrolling)
{
    // Empty callbacks are enough here, since the test only scrolls and never presses a button.
    TermsScreenController terms({}, {});
    // Until a range is set the end of the text is at 0, so the step of 160 is cut back to 0.
    terms.keyPressed(Qt::Key_Down, false);
    EXPECT_EQ(terms.scrollTarget(), 0) << "no scroll range yet";
    terms.setScrollRange(1000);
    // Reports a position the view reached by other means. The next key counts from there: 700 +
    // 160 = 860, not 160 from the old target.
    terms.scrolledTo(700);
    terms.keyPressed(Qt::Key_Down, false);
    EXPECT_EQ(terms.scrollTarget(), 860);
    // A smaller range pulls the target back at once, from 860 to 500, without waiting for a key.
    terms.setScrollRange(500); // the window grew
    EXPECT_EQ(terms.scrollTarget(), 500);
}

TEST(TermsScreenController, TapsFocusAndAct)
{
    Calls calls;
    TermsScreenController terms([&calls] { ++calls.accepts; }, [&calls] { ++calls.exits; });
    // The focus starts on Accept, so one tap has to both move it to Exit and act; the second tap
    // has to bring it back.
    terms.tapExit();
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::ExitButton);
    EXPECT_EQ(calls.exits, 1);
    terms.tapAccept();
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::AcceptButton);
    EXPECT_EQ(calls.accepts, 1);
}

// Common ground for the gate tests. GoogleTest builds a new fixture object for each test, so the
// preferences and the exit count start fresh, while the exit handler and the captured log outlive
// the object and are set by hand.
class TermsGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Exit requests are counted instead, so the tests can go on after one and check the gate's
        // state.
        ApplicationExit::setHandlerForTesting([this] { ++exits; });
        testing::LogCapture::clear();
    }
    // The handler holds this, so it must be removed before the fixture is destroyed; a later exit
    // request would otherwise write to a dead object.
    void TearDown() override { ApplicationExit::setHandlerForTesting({}); }

    // Runs the event loop for up to two seconds, as the stored answer is only delivered while
    // events are processed.
    static void waitForAnswer(TermsGateController &gate)
    {
        ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.state() != TermsGateController::State::Checking; }, 2000));
    }
    // The diagnostic lines window tests wait for before their first keys.
    static QStringList readinessLines()
    {
        return testing::LogCapture::linesContaining(QStringLiteral("[Tesk][TermsGate]"));
    }
    testing::ScopedPreferences prefs;
    int exits = 0;
};

TEST_F(TermsGateTest, AcceptedBeforeOpensTheShellWithoutTerms)
{
    prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 2);
    TermsGateController gate(nullptr);
    // Building the gate does not settle anything: it stays in Checking until start() is called.
    EXPECT_EQ(gate.state(), TermsGateController::State::Checking);
    gate.start();
    waitForAnswer(gate);
    EXPECT_EQ(gate.state(), TermsGateController::State::Accepted);
    EXPECT_EQ(gate.terms(), nullptr);
    // Comparing the whole list also proves that the line was written exactly once.
    EXPECT_EQ(readinessLines(), QStringList{QStringLiteral("[Tesk][TermsGate] stored answer read; shell shown")});
}

TEST_F(TermsGateTest, RightThenOkAcceptsStoresAndOpensTheShell)
{
    TermsGateController gate(nullptr);
    gate.start();
    waitForAnswer(gate);
    // ASSERT, because the keys below go through terms(), which is null when the gate opens the
    // shell directly.
    ASSERT_EQ(gate.state(), TermsGateController::State::Terms);
    ASSERT_NE(gate.terms(), nullptr);
    const QStringList termsShown{QStringLiteral("[Tesk][TermsGate] stored answer read; terms shown")};
    EXPECT_EQ(readinessLines(), termsShown);
    // The focus is already on Accept, so Right leaves it there and Return accepts.
    gate.terms()->keyPressed(Qt::Key_Right, false);
    gate.terms()->keyPressed(Qt::Key_Return, false);
    // The key press returns before the acceptance is known to be complete, so the stored values
    // are read only once the state has changed.
    EXPECT_TRUE(QTest::qWaitFor([&gate] { return gate.state() == TermsGateController::State::Accepted; }, 2000));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.tc.accepted_version"), 0), 1);
    // No manual clock is set in this test, so only the UTC mark can be checked; the exact format
    // is covered by the service test.
    EXPECT_TRUE(prefs->getString(QStringLiteral("tesk.tc.accepted_at"), QString()).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(readinessLines(), termsShown); // once: accepting is no second answer
}

TEST_F(TermsGateTest, LeftThenOkAndBackCloseTheApplication)
{
    TermsGateController gate(nullptr);
    gate.start();
    waitForAnswer(gate);
    gate.terms()->keyPressed(Qt::Key_Left, false);
    // Left moved the focus from Accept to Exit, so the same key that accepts in the test above now
    // asks to leave, and does so without a wait.
    gate.terms()->keyPressed(Qt::Key_Return, false);
    EXPECT_EQ(exits, 1);
    gate.terms()->keyPressed(Qt::Key_Escape, false);
    EXPECT_EQ(exits, 2);
    // Asking to exit is not an answer: the gate stays on the terms and nothing is stored, so a
    // later start would show them again.
    EXPECT_EQ(gate.state(), TermsGateController::State::Terms);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk.tc.accepted_version")));
}

} // namespace
} // namespace tesk
