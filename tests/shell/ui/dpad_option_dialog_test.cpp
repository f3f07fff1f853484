/*
 * Checks the option dialog both ways it is used. Through choose(), a dialog is opened on a host,
 * worked with keys or taps, and the value the awaiting caller receives is compared. On a bare
 * controller, the tests look at the highlighted row, at whether a key was handled, and at the
 * closed signal. The controller deals in row numbers, and the awaited call turns the chosen row
 * back into its option's value.
 */
#include "shell/ui/dpad_option_dialog.h"
#include "support/qt_printing.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

bool press(KeyController &controller, int key, bool repeat = false)
{
    return controller.keyPressed(key, repeat);
}

enum class Decoder { Auto, Hardware, Software };

// The order fixes the row numbers the tests rely on: Auto 0, Hardware 1, Software 2.
const QList<DPadOption<Decoder>> kDecoders = {
    {Decoder::Auto, QStringLiteral("Automático (recomendado)")},
    {Decoder::Hardware, QStringLiteral("Hardware")},
    {Decoder::Software, QStringLiteral("Software")},
};

// Opens the dialog through its host, runs `keys` against the open dialog and returns
// what the caller's await produced.
std::optional<Decoder> choose(std::optional<Decoder> current, const std::function<void(DPadOptionDialogController &)> &keys,
                              int *openedAt = nullptr)
{
    DialogHost host;
    // The outer optional tells whether the await has finished, the inner one what it gave. One
    // level would not do, since a dismissed dialog also gives none.
    std::optional<std::optional<Decoder>> result;
    // The lambda captures nothing and takes pointers instead: it is a temporary, gone after this
    // statement, while parameters are copied into the coroutine's frame. A QCoro task starts
    // running at once, so the dialog is already on the host when the call returns.
    auto task = [](DialogHost *host, std::optional<Decoder> current,
                   std::optional<std::optional<Decoder>> *out) -> QCoro::Task<> {
        *out = co_await showDPadOptionDialog(host, QStringLiteral("Decodificador"), kDecoders, current);
    }(&host, current, &result);
    auto *dialog = qobject_cast<DPadOptionDialogController *>(host.top());
    EXPECT_NE(dialog, nullptr);
    // ASSERT needs a function returning void, so the failure is recorded above and the exit is
    // made by hand.
    if (!dialog)
        return std::nullopt;
    // Read before the keys run, as they may move the highlight.
    if (openedAt)
        *openedAt = dialog->index();
    EXPECT_EQ(dialog->labels().size(), 3);
    keys(*dialog);
    // The awaiting caller resumes on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, 2000)) << "the dialog did not close";
    EXPECT_EQ(host.top(), nullptr) << "a closed dialog stays on the host";
    // A wait that timed out also returns none here; the failed expectation above tells the two
    // apart.
    return result.value_or(std::nullopt);
}

TEST(DPadOptionDialog, OpensOnTheCurrentValueOrTheFirstRow)
{
    int openedAt = -1;
    choose(Decoder::Software, [](DPadOptionDialogController &d) { d.dismiss(); }, &openedAt);
    EXPECT_EQ(openedAt, 2);
    choose(std::nullopt, [](DPadOptionDialogController &d) { d.dismiss(); }, &openedAt);
    EXPECT_EQ(openedAt, 0);
}

TEST(DPadOptionDialog, UpAndDownStopAtTheEndsAndStayHandled)
{
    DPadOptionDialogController dialog(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 0);
    QSignalSpy moved(&dialog, &DPadOptionDialogController::indexChanged);
    EXPECT_TRUE(press(dialog, Qt::Key_Up));
    EXPECT_EQ(dialog.index(), 0);
    EXPECT_EQ(moved.count(), 0);

    // Holding Down walks the list and stops on the last row.
    EXPECT_TRUE(press(dialog, Qt::Key_Down));
    // The press moves 0 to 1 and the first repeat 1 to 2; the other four stay on the last row,
    // handled but without a signal, which gives the two moves counted below.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(press(dialog, Qt::Key_Down, true));
    EXPECT_EQ(dialog.index(), 2);
    EXPECT_EQ(moved.count(), 2);

    EXPECT_FALSE(dialog.keyReleased(Qt::Key_Up, false)) << "key-up is not handled";
    EXPECT_FALSE(press(dialog, Qt::Key_Left));
    EXPECT_FALSE(press(dialog, Qt::Key_Right));
    EXPECT_FALSE(press(dialog, Qt::Key_A));
    EXPECT_EQ(dialog.index(), 2);
    EXPECT_FALSE(dialog.isClosed());
}

TEST(DPadOptionDialog, OkReturnsTheHighlightedValueAndBackReturnsNone)
{
    EXPECT_EQ(choose(Decoder::Auto, [](DPadOptionDialogController &d) {
                  press(d, Qt::Key_Down);
                  press(d, Qt::Key_Return);
              }),
              Decoder::Hardware);
    // OK without moving returns the current value, not none.
    EXPECT_EQ(choose(Decoder::Hardware, [](DPadOptionDialogController &d) { press(d, Qt::Key_Select); }),
              Decoder::Hardware);
    // Hardware is current in both rounds, so the result shows that going back gives none and not
    // the value the dialog opened with.
    for (int back : {Qt::Key_Escape, Qt::Key_Back})
        EXPECT_EQ(choose(Decoder::Hardware, [back](DPadOptionDialogController &d) { press(d, back); }), std::nullopt);
    // A tap chooses its row whatever is highlighted; a tap outside closes without a choice.
    EXPECT_EQ(choose(Decoder::Auto, [](DPadOptionDialogController &d) { d.choose(2); }), Decoder::Software);
    EXPECT_EQ(choose(Decoder::Auto, [](DPadOptionDialogController &d) { d.dismiss(); }), std::nullopt);
}

TEST(DPadOptionDialog, ClosesOnce)
{
    // Opens on row 1. Return closes it with that row, and neither the Escape nor the tap on row 0
    // may replace the result or signal again.
    DPadOptionDialogController dialog(QStringLiteral("t"), {QStringLiteral("a"), QStringLiteral("b")}, 1);
    QSignalSpy closed(&dialog, &DPadOptionDialogController::closed);
    press(dialog, Qt::Key_Return);
    press(dialog, Qt::Key_Escape);
    dialog.choose(0);
    // An ASSERT, because reading the first signal below needs one to be there.
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.at(0).at(0).toInt(), 1);
    EXPECT_FALSE(press(dialog, Qt::Key_Up)) << "a closed dialog takes no keys";
}

} // namespace
} // namespace tesk
