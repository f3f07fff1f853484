/*
 * Tests the acceptance of the terms of use at three levels. The service keeps the accepted version
 * and moment in the preference store, and the screen controller turns keys and taps into focus,
 * scrolling and two callbacks. The gate joins them: it starts out checking, asks the service once
 * started, and then either opens at once or offers a screen controller whose accept button stores
 * the acceptance. In the gate tests the exit of the application is replaced by a counter, so the
 * state after an exit can still be looked at.
 */
#include "app/terms_gate_controller.h"
#include "app/terms_screen_controller.h"
#include "app/terms_service.h"
#include "app/terms_texts.h"

#include "build_settings.h"
#include "core/platform/clock.h"
#include "core/ui/application_exit.h"
#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(TermsService, AcceptedOnlyAboveVersionZero)
{
    struct Case {
        std::optional<qint64> stored;
        bool accepted;
    };
    // The border lies between 0 and 1. Version 2 is accepted although `accept()` stores 1, so a
    // test for equality with 1 would not do.
    const Case cases[] = {{std::nullopt, false}, {0, false}, {-3, false}, {1, true}, {2, true}};
    for (const Case &c : cases) {
        // A scope for each case, so that a version written for one case is not there for the next.
        testing::ScopedPreferences prefs;
        if (c.stored)
            prefs->setInt(TermsService::kAcceptedVersionKey, *c.stored);
        // The -99 appears only in the failure message, where it tells the case without a value
        // from the one with a stored 0.
        EXPECT_EQ(QCoro::waitFor(TermsService::isAccepted()), c.accepted) << c.stored.value_or(-99);
    }
    testing::ScopedPreferences prefs;
    // The text would read as an accepted version if it were converted; the answer has to be a
    // plain false.
    prefs->setString(TermsService::kAcceptedVersionKey, QStringLiteral("1"));
    EXPECT_FALSE(QCoro::waitFor(TermsService::isAccepted())) << "a mistyped value is an unreadable one";
}

TEST(TermsService, AcceptStoresVersionOneAndTheUtcMoment)
{
    testing::ScopedPreferences prefs;
    ScopedManualClock clock;
    // The wall time is one hour (3600 seconds) ahead of UTC, so 05:06:07 must be stored as
    // 04:06:07. The 89 milliseconds check the padding to three digits, `.089`.
    clock->setWallTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 3600));
    QCoro::waitFor(TermsService::accept());
    EXPECT_EQ(prefs->getInt(TermsService::kAcceptedVersionKey, 0), 1);
    EXPECT_EQ(prefs->getString(TermsService::kAcceptedAtKey, QString()), QStringLiteral("2026-03-04T04:06:07.089Z"));
}

TEST(TermsTexts, SevenClausesPerLanguageWithTheMakerAndTheTermsAddress)
{
    const QString maker = QStringLiteral(TESK_MAKER_NAME);
    const QString url = QStringLiteral(TESK_TERMS_URL);
    for (const QStringList &clauses : {TermsTexts::spanishClauses(), TermsTexts::englishClauses()}) {
        ASSERT_EQ(clauses.size(), 7);
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(clauses[i].startsWith(QString::number(i + 1) + QStringLiteral(". "))) << qPrintable(clauses[i]);
        // Indexes count from 0: `clauses[2]` is the clause numbered 3, which names the maker, and
        // `clauses[6]` is the seventh, which ends with the address in brackets.
        EXPECT_TRUE(clauses[2].startsWith(QStringLiteral("3. ") + maker + QLatin1Char(' ')));
        EXPECT_TRUE(clauses[6].endsWith(QStringLiteral(" (") + url + QStringLiteral(").")));
    }
    EXPECT_EQ(TermsTexts::spanishText(), TermsTexts::spanishClauses().join(QStringLiteral("\n\n")));
    // The version is spelled out here, so a new version number has to be entered in this line too.
    EXPECT_EQ(TermsTexts::versionLine(), QStringLiteral("TESK Player v1.9.223 · ") + maker);
    EXPECT_EQ(TermsTexts::englishClauses()[5],
              QStringLiteral("6. The app is provided \"as is\", without warranties of any kind. Misuse of content may "
                             "violate local laws: check your country's legislation."));
}

struct Calls {
    int accepts = 0;
    int exits = 0;
};

TEST(TermsScreenController, KeysMoveTheFocusScrollAndAct)
{
    Calls calls;
    TermsScreenController terms([&calls] { ++calls.accepts; }, [&calls] { ++calls.exits; });
    // With steps of 160 the range of 400 is not a whole number of steps: 160, 320, and then 400
    // instead of 480.
    terms.setScrollRange(400);
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::AcceptButton);

    // One key event and the state expected after it. `focus` is 1 for the accept button and 0 for
    // the exit button; `accepts` and `exits` are running totals, not counts for the step.
    struct Step {
        int key;
        bool pressed, repeat, handled;
        int focus;
        qreal scroll;
        int accepts, exits;
    };
    // The rows run on one controller, so each builds on the state left by those before it: a row
    // put in the middle changes the expectations below it. Up at the top and Left on the left
    // button change nothing, yet count as handled.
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
    TermsScreenController terms({}, {});
    terms.keyPressed(Qt::Key_Down, false);
    // The range is 0 until it is set, and the target cannot pass it.
    EXPECT_EQ(terms.scrollTarget(), 0) << "no scroll range yet";
    terms.setScrollRange(1000);
    // The step starts from where the user scrolled to, not from the last target: 700 + 160 = 860.
    terms.scrolledTo(700);
    terms.keyPressed(Qt::Key_Down, false);
    EXPECT_EQ(terms.scrollTarget(), 860);
    // The shorter range pulls the target back from 860 to 500 without a key press.
    terms.setScrollRange(500); // the window grew
    EXPECT_EQ(terms.scrollTarget(), 500);
}

TEST(TermsScreenController, TapsFocusAndAct)
{
    Calls calls;
    TermsScreenController terms([&calls] { ++calls.accepts; }, [&calls] { ++calls.exits; });
    // Exit is tapped first because the accept button has the focus from the start; this way both
    // taps have to move it.
    terms.tapExit();
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::ExitButton);
    EXPECT_EQ(calls.exits, 1);
    terms.tapAccept();
    EXPECT_EQ(terms.focusedButton(), TermsScreenController::AcceptButton);
    EXPECT_EQ(calls.accepts, 1);
}

// Counts exits instead of leaving the process. The handler captures the fixture, so `TearDown` has
// to replace it before the fixture is destroyed.
class TermsGateTest : public ::testing::Test {
protected:
    void SetUp() override { ApplicationExit::setHandlerForTesting([this] { ++exits; }); }
    void TearDown() override { ApplicationExit::setHandlerForTesting({}); }

    // Returns once the gate has left `Checking`, whichever way it went, or fails after two
    // seconds. It returns void because the ASSERT macros need that.
    static void waitForAnswer(TermsGateController &gate)
    {
        ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.state() != TermsGateController::State::Checking; }, 2000));
    }
    testing::ScopedPreferences prefs;
    int exits = 0;
};

TEST_F(TermsGateTest, AcceptedBeforeOpensTheShellWithoutTerms)
{
    prefs->setInt(TermsService::kAcceptedVersionKey, 2);
    TermsGateController gate(nullptr);
    EXPECT_EQ(gate.state(), TermsGateController::State::Checking);
    gate.start();
    waitForAnswer(gate);
    EXPECT_EQ(gate.state(), TermsGateController::State::Accepted);
    // The screen controller is there in state `Terms`; a gate that opens straight away has none.
    EXPECT_EQ(gate.terms(), nullptr);
}

TEST_F(TermsGateTest, RightThenOkAcceptsStoresAndOpensTheShell)
{
    TermsGateController gate(nullptr);
    gate.start();
    waitForAnswer(gate);
    ASSERT_EQ(gate.state(), TermsGateController::State::Terms);
    ASSERT_NE(gate.terms(), nullptr);
    // The accept button already has the focus, so Right must leave it there for OK to accept.
    gate.terms()->keyPressed(Qt::Key_Right, false);
    gate.terms()->keyPressed(Qt::Key_Return, false);
    // The state is waited for, and the preferences are read after it: version and moment have to
    // be stored by the time the gate says `Accepted`.
    EXPECT_TRUE(QTest::qWaitFor([&gate] { return gate.state() == TermsGateController::State::Accepted; }, 2000));
    EXPECT_EQ(prefs->getInt(TermsService::kAcceptedVersionKey, 0), 1);
    EXPECT_TRUE(prefs->getString(TermsService::kAcceptedAtKey, QString()).endsWith(QLatin1Char('Z')));
    EXPECT_EQ(exits, 0);
}

TEST_F(TermsGateTest, LeftThenOkAndBackCloseTheApplication)
{
    TermsGateController gate(nullptr);
    gate.start();
    waitForAnswer(gate);
    gate.terms()->keyPressed(Qt::Key_Left, false);
    gate.terms()->keyPressed(Qt::Key_Return, false);
    EXPECT_EQ(exits, 1);
    gate.terms()->keyPressed(Qt::Key_Escape, false);
    EXPECT_EQ(exits, 2);
    // Leaving is not an answer: the gate still shows the terms and no version is stored, so the
    // next start asks again.
    EXPECT_EQ(gate.state(), TermsGateController::State::Terms);
    EXPECT_FALSE(prefs->contains(TermsService::kAcceptedVersionKey));
}

} // namespace
} // namespace tesk
