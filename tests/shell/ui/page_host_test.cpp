// The root's page stack: pushing awaits the pop, a page may refuse a close request,
// and the root view draws the topmost page, gives it the keys and hands the focus
// back to the screen below when it closes.
#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// A page that records what reaches it, so the tests can tell a refused close from an accepted one
// and see which keys arrived.
class TestPage : public PageController {
public:
    using PageController::PageController;
    QUrl view() const override
    {
        return QUrl::fromLocalFile(QStringLiteral(TESK_TEST_FIXTURES "/pages/TestPage.qml"));
    }
    bool allowPop() override
    {
        ++popRequests;
        // The old value is compared before it is lowered: with layersToPeel at 1 the first request
        // sees 1, refuses and leaves 0, and the second sees 0 and agrees.
        return layersToPeel-- <= 0;
    }
    bool handleKey(const KeyInput &input) override
    {
        // A release is not handled here, so a key click, which is a press and a release, adds one
        // entry to keys.
        if (!input.isDown())
            return false;
        keys.append(input.key);
        // The page only signals its wish to close. The layer test below depends on this signal
        // leading to the end of the push.
        if (input.action == KeyInput::Action::Back)
            emit closeRequested();
        return true;
    }
    int layersToPeel = 0;
    int popRequests = 0;
    QList<int> keys;
};

// Raises the counter once the awaited push has ended. The coroutine keeps the raw pointers across
// its suspension, so whatever it still touches after the pop, the counter above all, must live
// until then.
QCoro::Task<> pushAndCount(PageHost *host, PageController *page, int *finished)
{
    co_await pushPage(host, page);
    ++*finished;
}

TEST(PageHostTest, PushEndsAtThePopAndARefusedRequestKeepsThePage)
{
    PageHost host(nullptr);
    TestPage first, second;
    second.layersToPeel = 1;
    int finished = 0;
    auto a = pushAndCount(&host, &first, &finished);
    auto b = pushAndCount(&host, &second, &finished);
    // No event loop has run since the two calls, so this also shows that a push puts its page on
    // the stack before it first suspends.
    EXPECT_EQ(host.count(), 2);
    EXPECT_EQ(host.top(), &second);
    EXPECT_TRUE(host.canPop());

    EXPECT_FALSE(host.requestPop()); // the page peels a layer instead
    EXPECT_EQ(host.top(), &second);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(host.requestPop());
    EXPECT_EQ(host.top(), &first);
    // The stack changes at once, but the awaiting coroutine may resume later from the event loop,
    // so the counter is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));

    // Here the page ends its own push, without a requestPop() call from the test.
    emit first.closeNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 2; }));
    EXPECT_FALSE(host.canPop());
    EXPECT_FALSE(host.requestPop());
}

TEST(PageHostTest, APageDestroyedWhileShownEndsItsPush)
{
    PageHost host(nullptr);
    auto page = std::make_unique<TestPage>();
    int finished = 0;
    auto task = pushAndCount(&host, page.get(), &finished);
    // The page goes while its push is still pending. The host must drop it, or it would keep a
    // dangling pointer, and must resume the coroutine, or finished would stay 0.
    page.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));
    EXPECT_EQ(host.count(), 0);
}

TEST(PageLayerTest, TheTopPageTakesTheKeysAndBackGivesTheFocusToTheScreenBelow)
{
    // The graphics API has to be chosen before the first Quick window is made; the software one
    // needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::ScopedPreferences prefs;
    QQuickWindow window;
    window.resize(1280, 720);
    auto *root = new AppRoot(&window);
    ASSERT_TRUE(root->show(&window));
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *screenLoader = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("screen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenLoader->property("item").value<QQuickItem *>() != nullptr; }));

    TestPage page;
    int finished = 0;
    auto task = pushAndCount(root->pages(), &page, &finished);
    // Keys sent before the page's view has the focus would go to the screen below, and page.keys
    // would miss them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto *focused = window.activeFocusItem();
        return focused && focused->objectName() == QStringLiteral("testPage");
    }));
    QTest::keyClick(&window, Qt::Key_Left);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(page.keys, (QList<int>{Qt::Key_Left, Qt::Key_Escape}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));
    // Read again after the page has closed, so that the check uses the loader's present item.
    auto *screen = screenLoader->property("item").value<QQuickItem *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hasActiveFocus(); }));
}

TEST(PageLayerTest, APagesViewSurvivesAPushAndPopAbove)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::ScopedPreferences prefs;
    QQuickWindow window;
    window.resize(1280, 720);
    auto *root = new AppRoot(&window);
    ASSERT_TRUE(root->show(&window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Each TestPage view has the same object name, so this tells a page's view from other items
    // but not one page from another; comparing pointers does that.
    const auto focusedPage = [&window]() -> QQuickItem * {
        QQuickItem *focused = window.activeFocusItem();
        return focused && focused->objectName() == QStringLiteral("testPage") ? focused : nullptr;
    };

    TestPage below;
    int finished = 0;
    auto belowTask = pushAndCount(root->pages(), &below, &finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPage() != nullptr; }));
    // A QPointer turns null if the view is destroyed, where a raw pointer would dangle and could
    // even equal a new view at the same address.
    const QPointer<QQuickItem> belowView = focusedPage();

    TestPage above;
    auto aboveTask = pushAndCount(root->pages(), &above, &finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedPage() && focusedPage() != belowView; }));
    root->pages()->pop(&above);
    // Both pushes share the counter, so 1 means that the push of the upper page ended while the
    // lower one is still pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1 && focusedPage() != nullptr; }));
    EXPECT_FALSE(belowView.isNull()) << "the view of the page below was destroyed";
    EXPECT_EQ(focusedPage(), belowView.data()) << "the page below got a new view";
    root->pages()->pop(&below);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 2; }));
}

} // namespace
} // namespace tesk
