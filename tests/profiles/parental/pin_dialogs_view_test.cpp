// The PIN dialogs in the application root's real window (Xvfb, xcb), driven by key
// clicks on the window as the user drives them: the views load from the dialog layer
// by kind, pass the keys on and draw what the controllers say.
#include "shell/app/app_root.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "profiles/parental/pin_entry_overlay.h"
#include "profiles/parental/pin_dialog.h"
#include "support/needs_display.h"
#include "support/qt_printing.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

const QColor kErrorRed(0xE5, 0x39, 0x35);

class PinDialogsOnDisplay : public ::testing::Test, public testing::RootInWindow {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        // The dialogs open over the terms screen: the shell behind accepted terms starts
        // loading playlists and guides in the background, on timers of this test's
        // clock and with its preferences, work that would run on into the next test.
        // Whatever still reads the secure store gets an in-memory one.
        SecureStore::setInstance(&secureStore);
        ASSERT_TRUE(open());
    }
    void TearDown() override
    {
        close();
        SecureStore::setInstance(nullptr);
    }

    QString text(const char *name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    // "1234" is the PIN; the rest is counted on the lockout, as the services do.
    QCoro::Task<PinCheck> check(QString pin)
    {
        if (lockout.isLocked())
            co_return PinCheck::locked;
        if (pin == QStringLiteral("1234")) {
            lockout.reset();
            co_return PinCheck::accepted;
        }
        lockout.recordRejection();
        co_return PinCheck::rejected;
    }

    std::shared_ptr<std::optional<bool>> openOverlay()
    {
        auto result = std::make_shared<std::optional<bool>>();
        auto body = [](PinDialogsOnDisplay *test, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            auto verify = [test](QString pin) { return test->check(std::move(pin)); };
            *out = co_await showPinEntryOverlay(test->root()->dialogs(), QStringLiteral("Modificar filtros"), verify,
                                                &test->lockout);
        };
        body(this, result);
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("pinEntryOverlay") && window()->activeFocusItem(); }, 3000));
        return result;
    }
    std::shared_ptr<std::optional<bool>> openKeypad()
    {
        auto result = std::make_shared<std::optional<bool>>();
        auto body = [](PinDialogsOnDisplay *test, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            auto checkPin = [test](QString pin) { return test->check(std::move(pin)); };
            *out = co_await showPinDialog(test->root()->dialogs(), checkPin, &test->lockout);
        };
        body(this, result);
        EXPECT_TRUE(QTest::qWaitFor([this] { return find("securityPinDialog") && window()->activeFocusItem(); }, 3000));
        return result;
    }
    // A PIN entered on the overlay with Up, Down and Right only.
    void arrows(const char *pin)
    {
        for (const char *c = pin; *c; ++c) {
            const int digit = *c - '0';
            if (digit <= 5) {
                for (int i = 0; i < digit; ++i)
                    key(Qt::Key_Up);
            } else {
                for (int i = 0; i < 10 - digit; ++i)
                    key(Qt::Key_Down);
            }
            key(Qt::Key_Right);
        }
    }
    QColor cardBorderPixel()
    {
        QQuickItem *card = find("pinCard");
        const QImage shot = window()->grabWindow();
        return shot.pixelColor(card->mapToScene(QPointF(card->width() / 2, 1)).toPoint());
    }

    ScopedManualClock clock;
    InMemorySecureStore secureStore;
    testing::ScopedPreferences prefs;
    PinLockout lockout{QStringLiteral("tesk_parental_lockout_v1"), &prefs.store()};
};

TEST_F(PinDialogsOnDisplay, OverlayTakesArrowsOnlyAndItsBorderTurnsRedOnAWrongPin)
{
    auto result = openOverlay();
    EXPECT_NE(cardBorderPixel(), kErrorRed);
    key(Qt::Key_7); // digit keys do nothing
    arrows("0900");
    ASSERT_TRUE(QTest::qWaitFor([this] { return cardBorderPixel() == kErrorRed; }, 3000));
    EXPECT_EQ(text("bottomText"), QStringLiteral("PIN incorrecto. Intenta de nuevo."));
    arrows("1234");
    ASSERT_TRUE(QTest::qWaitFor([result] { return result->has_value(); }, 3000));
    EXPECT_TRUE(**result);
    EXPECT_EQ(root()->dialogs()->count(), 0);
}

TEST_F(PinDialogsOnDisplay, OverlayLockOutlivesTheDialogAndSwallowsBack)
{
    auto first = openOverlay();
    arrows("0000");
    arrows("0001");
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("bottomText").contains(QStringLiteral("Último intento")); }, 3000));
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([first] { return first->has_value(); }, 3000));
    EXPECT_FALSE(**first);

    auto second = openOverlay();
    arrows("0002");
    ASSERT_TRUE(QTest::qWaitFor([this] {
        return text("lockText").contains(QStringLiteral("Demasiados intentos fallidos.\nEspera 300 segundos"));
    }, 3000)) << text("lockText").toStdString();
    auto *locked = static_cast<PinEntryOverlayController *>(root()->dialogs()->top());
    key(Qt::Key_Escape); // delivered at once: a dialog it closed would say so now
    EXPECT_FALSE(locked->isClosed());
    EXPECT_EQ(root()->dialogs()->count(), 1);

    // Only the program can close a locked dialog; reopening opens locked again.
    locked->dismiss();
    ASSERT_TRUE(QTest::qWaitFor([second] { return second->has_value(); }, 3000));
    EXPECT_FALSE(**second);
    EXPECT_EQ(root()->dialogs()->count(), 0);
    auto third = openOverlay();
    EXPECT_TRUE(QTest::qWaitFor([this] { return find("lockText") && find("lockText")->isVisible(); }, 3000));
    clock->advance(300000);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !find("lockText")->isVisible(); }, 3000));
    arrows("1234");
    ASSERT_TRUE(QTest::qWaitFor([third] { return third->has_value(); }, 3000));
    EXPECT_TRUE(**third);
}

TEST_F(PinDialogsOnDisplay, KeypadTakesMainRowAndKeypadDigitsAndKeepsItsLock)
{
    auto result = openKeypad();
    key(Qt::Key_1);
    key(Qt::Key_2, Qt::KeypadModifier);
    key(Qt::Key_3);
    key(Qt::Key_9, Qt::KeypadModifier);
    clock->advance(179);
    EXPECT_EQ(lockout.failedAttempts(), 0); // not checked yet
    clock->advance(1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("errorText") == QStringLiteral("Incorrect PIN. Try again."); }, 3000));
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int k : {Qt::Key_9, Qt::Key_9, Qt::Key_9, Qt::Key_9})
            key(k);
        clock->advance(180);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return text("errorText") == QStringLiteral("Too many attempts. Wait 300 seconds."); }, 3000));
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([result] { return result->has_value(); }, 3000));
    EXPECT_FALSE(**result);

    auto reopened = openKeypad();
    EXPECT_EQ(text("errorText"), QStringLiteral("Too many attempts. Wait 300 seconds."));
    clock->advance(300000);
    for (int k : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4})
        key(k, Qt::KeypadModifier);
    clock->advance(180);
    ASSERT_TRUE(QTest::qWaitFor([reopened] { return reopened->has_value(); }, 3000));
    EXPECT_TRUE(**reopened);
}

} // namespace
} // namespace tesk
