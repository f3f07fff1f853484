// Every section body the program plugs into the shell, in a real window (Xvfb) under an
// item standing in for the shell's root: a page drawn above the shell keeps the remote
// when the navigation notifies (a background reload of the sections does), and the body
// takes the keys again on the next notice once the page has gone.
#include "shell/navigation/tv_nav_controller.h"
#include "shell/section_bodies.h"
#include "support/body_in_window.h"
#include "support/wait.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Runs what the event loop has queued up to now, and what that queued in turn (a body
// may answer a notice on the next turn).
void runQueuedWork()
{
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(testing::deliverPostedEvents());
}

struct SectionBodiesOnDisplay : ::testing::Test {
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("TESK_REQUIRE_DISPLAY"))
            GTEST_SKIP() << "needs a display (run under Xvfb)";
    }
    testing::BodyTestStores stores;
};

TEST_F(SectionBodiesOnDisplay, APageAboveKeepsTheKeysWhenTheNavigationNotifies)
{
    for (const SectionBody &body : kProgramSectionBodies) {
        SCOPED_TRACE(body.url().toString().toStdString());
        const std::unique_ptr<TvNavController> nav = testing::navInBodyOf(body.kind);
        testing::BodyInWindow shown;
        ASSERT_EQ(shown.mount(body.url(), nav.get(), QVariant()), QString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
        QQuickItem shellRoot;
        shellRoot.setObjectName(QStringLiteral("appShell"));
        shellRoot.setParentItem(shown.window.contentItem());
        shellRoot.setSize(QSizeF(1280, 720));
        shown.view->setParentItem(&shellRoot);
        runQueuedWork(); // the body has started

        QString error;
        std::unique_ptr<QQuickItem> page = testing::pageAbove(shown.engine, shown.window, &error);
        ASSERT_TRUE(page) << error.toStdString();
        ASSERT_TRUE(page->hasActiveFocus());

        emit nav->changed();
        runQueuedWork();
        EXPECT_TRUE(page->hasActiveFocus()) << "the body took the keys from the page above it";
        QTest::keyClick(&shown.window, Qt::Key_Down);
        EXPECT_EQ(page->property("keys").toInt(), 1);

        // With the page gone and the focus back in the shell, a notice gives the body
        // the keys: the notice reached it above too.
        page.reset();
        shellRoot.forceActiveFocus();
        emit nav->changed();
        EXPECT_TRUE(testing::pumpUntil([&] { return shown.view->hasActiveFocus(); }));
        shown.view->setParentItem(shown.window.contentItem());
    }
}

} // namespace
} // namespace tesk
