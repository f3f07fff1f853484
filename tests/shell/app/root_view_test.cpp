// The root view driven by keys in a window, as the user drives it: the terms gate,
// the shell behind it, and a dialog over the shell.
#include "shell/app/app_root.h"
#include "shell/app/terms_service.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/dpad_option_dialog.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/qt_printing.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

class RootViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shell reads the accounts and playlists from the secure store at its start;
        // an in-memory store answers before this test's preferences go away.
        SecureStore::setInstance(&secureStore);
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        ApplicationExit::setHandlerForTesting([this] { ++exits; });
    }
    void TearDown() override
    {
        window.reset();
        ApplicationExit::setHandlerForTesting({});
        SecureStore::setInstance(nullptr);
    }

    // Shows the root in a window and waits for the terms gate to answer: for its
    // diagnostic line, which tests of the real window wait for before their first keys,
    // so by then the root must show the answer's screen.
    void showRoot()
    {
        testing::LogCapture::clear();
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        root = new AppRoot(window.get());
        ASSERT_TRUE(root->show(window.get()));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor(
                [] { return !testing::LogCapture::linesContaining(QStringLiteral("[Tesk][TermsGate] stored answer read;")).isEmpty(); },
                3000));
        ASSERT_FALSE(screenName().isEmpty());
        ASSERT_NE(screenName(), QStringLiteral("checking"));
    }

    // The objectName of the screen the root shows.
    QString screenName() const
    {
        auto *loader = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("screen"));
        auto *item = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
        if (!item)
            return {};
        return item->objectName().isEmpty() ? QStringLiteral("checking") : item->objectName();
    }

    void key(int key) { QTest::keyClick(window.get(), Qt::Key(key)); }

    // True once the keyboard focus is inside the open dialog: keys sent before would
    // still reach the screen below.
    bool dialogHasFocus() const
    {
        if (!root->dialogs()->top())
            return false;
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (item->objectName() == QStringLiteral("dialogLayer"))
                return true;
        return false;
    }

    InMemorySecureStore secureStore;
    testing::ScopedPreferences prefs;
    std::unique_ptr<QQuickWindow> window;
    AppRoot *root = nullptr;
    int exits = 0;
};

TEST_F(RootViewTest, RightThenOkOnTheTermsEntersTheShell)
{
    showRoot();
    ASSERT_EQ(screenName(), QStringLiteral("termsScreen"));
    EXPECT_TRUE(window->activeFocusItem() != nullptr);

    key(Qt::Key_Left);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([this] { return screenName() == QStringLiteral("appShell"); }, 3000))
            << qPrintable(screenName());
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk.tc.accepted_version"), 0), 1);
    const QString acceptedAt = prefs->getString(QStringLiteral("tesk.tc.accepted_at"), QString());
    EXPECT_TRUE(acceptedAt.endsWith(QLatin1Char('Z'))) << qPrintable(acceptedAt);
    EXPECT_TRUE(QDateTime::fromString(acceptedAt, Qt::ISODateWithMs).isValid());
    EXPECT_EQ(exits, 0);
}

TEST_F(RootViewTest, BackOnTheTermsClosesTheApplication)
{
    showRoot();
    key(Qt::Key_Escape);
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(prefs->contains(QStringLiteral("tesk.tc.accepted_version")));
}

TEST_F(RootViewTest, DownScrollsTheTermsTextInTheView)
{
    showRoot();
    auto *text = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("termsText"));
    ASSERT_NE(text, nullptr);
    const qreal range = text->property("contentHeight").toReal() - text->height();
    ASSERT_GT(range, 0) << "the terms fit the window; nothing to scroll";
    key(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([text] { return text->property("contentY").toReal() > 0; }, 10000));
    for (int i = 0; i < 40; ++i)
        key(Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([text, range] { return qAbs(text->property("contentY").toReal() - range) < 0.5; }, 10000))
            << text->property("contentY").toReal() << " of " << range;
}

TEST_F(RootViewTest, OptionDialogOverTheShellTakesTheKeys)
{
    prefs->setInt(QStringLiteral("tesk.tc.accepted_version"), 1);
    showRoot();
    ASSERT_EQ(screenName(), QStringLiteral("appShell"));

    auto open = [this](std::optional<int> current) {
        auto result = std::make_shared<std::optional<std::optional<int>>>();
        auto body = [](DialogHost *host, std::optional<int> current,
                       std::shared_ptr<std::optional<std::optional<int>>> out) -> QCoro::Task<> {
            QList<DPadOption<int>> options;
            options.append({10, QStringLiteral("Automático")});
            options.append({20, QStringLiteral("Hardware")});
            options.append({30, QStringLiteral("Software")});
            *out = co_await showDPadOptionDialog<int>(host, QStringLiteral("Decodificador"), options, current);
        };
        body(root->dialogs(), current, result);
        return result;
    };

    auto chosen = open(20);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialogHasFocus(); }, 10000));
    for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down})
        key(k);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([chosen] { return chosen->has_value(); }, 10000));
    EXPECT_EQ(**chosen, std::optional<int>(20));

    auto cancelled = open(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dialogHasFocus(); }, 10000));
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([cancelled] { return cancelled->has_value(); }, 10000));
    EXPECT_EQ(**cancelled, std::nullopt);
    EXPECT_EQ(root->dialogs()->count(), 0);
    EXPECT_EQ(exits, 0) << "the dialog's Back reached the screen below";
    // The keyboard focus is back on the shell.
    EXPECT_TRUE(QTest::qWaitFor([this] {
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (item->objectName() == QStringLiteral("appShell"))
                return true;
        return false;
    }, 10000));
}

} // namespace
} // namespace tesk
