// The cloud sign-in page in the application root's real window (Xvfb, xcb), reached by
// the settings' account switch and filled with keys as a user would: the on-screen
// keyboard for the address, a real keyboard for the password.
#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "profiles/cloud/cloud_account_actions.h"
#include "profiles/cloud/cloud_sign_in_screen.h"
#include "profiles/cloud/cloud_auth_service.h"
#include "profiles/cloud/supabase_client_holder.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/snack_bar_host.h"

#include "support/log_capture.h"
#include "support/loopback_backend.h"
#include "support/needs_display.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// TearDown closes the window and resets the client before it takes the secure store away. The
// members themselves are destroyed only after TearDown, so the store and the backend outlive the
// window that uses them.
class CloudSignInOnDisplay : public ::testing::Test, public testing::RootInWindow {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        SecureStore::setInstance(&secureStore);
        SupabaseClientHolder::resetForTests();
        // The clock counts milliseconds and the backend seconds, hence the division: 12,345 ms
        // becomes 12.
        backend.setNow(clock->nowMs() / 1000);
        testing::waitFor(SupabaseClientHolder::init({backend.baseUrl(), backend.anonKey()}));
        // A failed assertion here makes gtest skip the test body, so root() is not used without a
        // window; TearDown still runs.
        ASSERT_TRUE(open());
    }
    void TearDown() override
    {
        close();
        SupabaseClientHolder::resetForTests();
        SecureStore::setInstance(nullptr);
        // The tokens exist only once the test has signed in, so they are registered at the end
        // rather than in SetUp.
        for (const QString &token : backend.issuedTokens())
            testing::LogCapture::registerSecret(token);
    }
    // Characters typed on a real keyboard.
    void type(const char *text)
    {
        // The loop sends one key per char, so the text has to be plain ASCII.
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }

    ScopedManualClock clock;
    InMemorySecureStore secureStore;
    testing::ScopedPreferences prefs;
    testing::LoopbackBackend backend;
};

TEST_F(CloudSignInOnDisplay, KeysFillTheFormAndTheSwitchEndsConnected)
{
    backend.addUser(QStringLiteral("old@example.com"), QStringLiteral("pw-old"));
    backend.addUser(QStringLiteral("ana@example.com"), QStringLiteral("pw-ana"));
    testing::LogCapture::registerSecret(QStringLiteral("pw-ana"));
    ASSERT_EQ(testing::waitFor(CloudAuthService::instance().signInWithPassword(QStringLiteral("old@example.com"),
                                                                               QStringLiteral("pw-old"))),
              std::nullopt);

    // The task is kept rather than awaited: it needs the key presses below to get past the dialog
    // and the page, and waiting here would stop the test before they are sent.
    QCoro::Task<> switching = signOutCloud({root()->dialogs(), root()->snackBars(), root()->pages(), root()}, true);
    // Keys go to whatever has focus, so a dialog that is shown but not yet focused is not enough.
    ASSERT_TRUE(QTest::qWaitFor([this] { return root()->dialogs()->top() && focusInside("dialogLayer"); }, 5000));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("cloudSignInScreen"); }, 5000));
    EXPECT_EQ(root()->snackBars()->text(), QStringLiteral("Sesión cerrada (old@example.com). Ingresa el nuevo email."));
    auto *page = qobject_cast<CloudSignInScreen *>(root()->pages()->top());
    ASSERT_TRUE(page);

    // OK on the address opens the on-screen keyboard; a real keyboard types into it too.
    EXPECT_EQ(page->focusRow(), 1);
    key(Qt::Key_Return);
    EXPECT_EQ(page->editingRow(), 1);
    type("ana@");
    saveShot("cloud_sign_in_keyboard");
    type("example.com");
    key(Qt::Key_Escape);
    // -1 means that no row is being edited. Escape closes the editor and keeps its text, so both
    // typed halves make up the address.
    EXPECT_EQ(page->editingRow(), -1);
    EXPECT_EQ(page->email(), QStringLiteral("ana@example.com"));
    key(Qt::Key_Down);
    type("pw-ana");
    saveShot("cloud_sign_in");
    // The password is checked by its length, six characters for "pw-ana".
    EXPECT_EQ(page->passwordLength(), 6);
    key(Qt::Key_Down);
    key(Qt::Key_Return);

    testing::waitFor(std::move(switching));
    EXPECT_EQ(root()->pages()->count(), 0);
    // The page leaves the stack before its item is gone from the window, so the item gets up to
    // three more seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return find("cloudSignInScreen") == nullptr; }, 3000));
    EXPECT_EQ(root()->snackBars()->text(), AppStrings::tr(QStringLiteral("Cuenta conectada.")));
    EXPECT_EQ(CloudAuthService::instance().currentEmail(), QStringLiteral("ana@example.com"));
    EXPECT_EQ(backend.violations(), 0);
}

} // namespace
} // namespace tesk
