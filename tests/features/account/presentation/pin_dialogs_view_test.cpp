// The PIN dialogs in the application root's window, driven by keys as the user drives
// them: the views load from the dialog layer by kind and pass the keys on.
#include "app/tesk_app.h"
#include "core/platform/clock.h"
#include "features/account/presentation/pin_entry_overlay.h"
#include "features/security/presentation/pin_dialog.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

// Shows the application root in a window of its own for each test. The PIN check and the dialogs
// share one PinLockout, so a rejection recorded by check() is visible to the dialog as well.
class PinDialogsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Draws without a graphics card. The choice has to be made before the first window is
        // created.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 1);
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        root = new TeskApp(window.get());
        ASSERT_TRUE(root->show(window.get()));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Destroys the window while the preferences and the lockout still exist.
    void TearDown() override { window.reset(); }

    void key(int key) { QTest::keyClick(window.get(), Qt::Key(key)); }
    // Gives null until the view with that object name has been loaded, which is why the tests poll
    // for it.
    QQuickItem *find(const char *name) const { return root->rootItem()->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    // "1234" is the PIN; others are counted.
    QCoro::Task<PinCheck> check(QString pin)
    {
        // Looked at before the PIN, so while locked even the right one is refused and no further
        // rejection is counted.
        if (lockout.isLocked())
            co_return PinCheck::locked;
        if (pin == QStringLiteral("1234")) {
            lockout.reset();
            co_return PinCheck::accepted;
        }
        lockout.recordRejection();
        co_return PinCheck::rejected;
    }

    testing::ScopedPreferences prefs;
    PinLockout lockout{QStringLiteral("tesk_parental_lockout_v1"), &prefs.store()};
    std::unique_ptr<QQuickWindow> window;
    TeskApp *root = nullptr;
};

// Opens a dialog without blocking, so the test can go on pressing keys. The shared result stays
// empty while the dialog is open, then holds true for an accepted PIN or false when it was closed
// without one.
template <typename Open>
std::shared_ptr<std::optional<bool>> start(Open open)
{
    auto result = std::make_shared<std::optional<bool>>();
    // The lambda captures nothing and takes both values as parameters, because a coroutine keeps
    // its parameters in its own frame. Captures would be gone once start() returns and the lambda
    // is destroyed.
    auto body = [](Open opener, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> { *out = co_await opener(); };
    body(open, result);
    return result;
}

TEST_F(PinDialogsViewTest, OverlayTakesArrowsAndTurnsItsBorderRedOnAWrongPin)
{
    auto verify = [this](QString pin) { return check(std::move(pin)); };
    auto result = start([this, verify] { return showPinEntryOverlay(root->dialogs(), QStringLiteral("Modificar filtros"), verify, &lockout); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("pinEntryOverlay") != nullptr; }, 3000));
    QQuickItem *card = find("pinCard");
    ASSERT_NE(card, nullptr);
    const QColor calm = card->property("border").value<QObject *>()->property("color").value<QColor>();
    // A PIN that begins with 9 cannot be "1234". Right moves from digit to digit and, on the last
    // one, hands the PIN in.
    for (int k : {Qt::Key_9, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
        key(k);
    ASSERT_TRUE(QTest::qWaitFor([card] {
        return card->property("border").value<QObject *>()->property("color").value<QColor>() == QColor(0xE5, 0x39, 0x35);
    }, 3000)) << "border stayed " << calm.name().toStdString();
    const QImage shot = window->grabWindow();
    // A point just inside the middle of the card's top edge, where the border is painted. Reading
    // the pixel proves the colour reached the screen and not just the property.
    const QPointF edge = card->mapToScene(QPointF(card->width() / 2, 1));
    EXPECT_EQ(shot.pixelColor(edge.toPoint()), QColor(0xE5, 0x39, 0x35));

    // 1, 2, 3, 4 from Up alone.
    for (int digit = 1; digit <= 4; ++digit) {
        // Up counts from 0, one press for 1 and four for 4, so this succeeds only if the wrong PIN
        // was cleared.
        for (int i = 0; i < digit; ++i)
            key(Qt::Key_Up);
        key(Qt::Key_Right);
    }
    ASSERT_TRUE(QTest::qWaitFor([result] { return result->has_value(); }, 3000));
    EXPECT_TRUE(**result);
    EXPECT_EQ(root->dialogs()->count(), 0);
}

TEST_F(PinDialogsViewTest, KeypadTakesDigitKeysAndBackCloses)
{
    auto checkPin = [this](QString pin) { return check(std::move(pin)); };
    auto result = start([this, checkPin] { return showPinDialog(root->dialogs(), checkPin, &lockout); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("securityPinDialog") != nullptr; }, 3000));
    // No key confirms the PIN here: the fourth digit hands it in.
    for (int k : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
        key(k);
    QQuickItem *error = find("errorText");
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([error] { return error->property("text").toString() == QStringLiteral("Incorrect PIN. Try again."); }, 3000));
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([result] { return result->has_value(); }, 3000));
    // Closing the dialog still delivers a result, and that result is false rather than empty.
    EXPECT_FALSE(**result);
}

} // namespace
} // namespace tesk
