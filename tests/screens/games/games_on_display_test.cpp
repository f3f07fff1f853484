// The games screen in a real window (Xvfb, 1280 × 720): the body the shell registers
// for sections of kind games, its hero washed in the focused category's colour, and
// the colour following the focus.
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/detail/screen_views.h"
#include "shell/section_body_panel.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/needs_display.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(GamesOnDisplay, TheHeroIsWashedInTheFocusedCategorysColour)
{
    TESK_NEEDS_DISPLAY();
    testing::keepScreenViews();

    // The body the program registers for the kind (src/app/application_hooks.cpp does it
    // at start; this program has no start sequence).
    const QUrl gamesBody(viewUrl(u"Tesk.Screens", u"GamesBody"));
    SectionBodyPanel::registerBody(ContentType::games, gamesBody);
    ASSERT_EQ(SectionBodyPanel::bodyFor(ContentType::games, TvNavLayer::body), gamesBody);

    TvNavController nav(1, 2, [](int i) { return i == 1 ? ContentType::games : ContentType::home; });
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.goToSectionBody(1, 0);
    testing::BodyInWindow shown;
    ASSERT_EQ(shown.mount(gamesBody, &nav, QVariant()), QString());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    auto *wash = shown.view->findChild<QQuickItem *>(QStringLiteral("gamesHeroWash"));
    ASSERT_NE(wash, nullptr);
    // A point of the hero left of its text, where the wash shows unshaded.
    const QPoint probe(12, 40);
    const auto washAt = [&] { return shown.window.grabWindow().pixel(probe); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return washAt() == 0xFF6C63FFu; }, 5000)) << std::hex << washAt();

    QTest::keyClick(&shown.window, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return washAt() == 0xFF00BCD4u; }, 5000)) << std::hex << washAt();
    // Into the category and back: the colour stays the open category's.
    QTest::keyClick(&shown.window, Qt::Key_Return);
    QTest::keyClick(&shown.window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return washAt() == 0xFF00BCD4u; }, 5000)) << std::hex << washAt();
    SectionBodyPanel::registerBody(ContentType::games, QUrl());
}

} // namespace
} // namespace tesk
