// The search body and the detail page drawn in an offscreen window: the keys the view
// forwards reach the screen, a name carrying markup is shown as written in the rails,
// the bar and the detail page, and the image it names is never fetched.
#include "core/device/device_profile.h"
#include "core/navigation/search_nav_state.h"
#include "core/navigation/tv_nav_controller.h"
#include "features/content/screen_views.h"
#include "features/content/search_detail_panel.h"
#include "features/content/screens_test_env.h"
#include "features/playlists/application/tesk_playlist_index_provider.h"
#include "features/search/search_body_panel.h"
#include "support/body_in_window.h"
#include "support/loopback_server.h"
#include "support/rich_text_probe.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// The visible texts under `root` (the items drawn, delegates included) that show
// `marker`, and whether each is plain text.
QList<bool> textsShowing(QQuickItem *root, const QString &marker)
{
    QList<bool> plain;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *item : children) {
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        if (item->inherits("QQuickText") && item->property("text").toString().contains(marker))
            plain << (item->property("textFormat").toInt() == 0);
        plain += textsShowing(item, marker);
    }
    return plain;
}

TEST(SearchViews, TheRailsAndTheDetailPageShowNamesAsWrittenAndFetchNoImageOfThem)
{
    testing::keepScreenViews();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::BodyTestStores stores;
    SearchNavState::instance().clear();
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/t.png"), testing::Reply{});
    server.on("GET", QStringLiteral("/control.png"), testing::Reply{});
    testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Tv));

    TeskPlaylistIndexProvider &index = TeskPlaylistIndexProvider::instance();
    testing::waitFor(index.loadFromString(testing::searchFixture(server.port())));
    TvNavController nav{1, 2, [](int i) { return i == 1 ? ContentType::search : ContentType::home; }};
    nav.configureMenu({0}, std::nullopt, std::nullopt, 1, std::nullopt);
    nav.goToSectionBody(1, 0);

    testing::BodyInWindow shown;
    const QString error = shown.mount(QStringLiteral("qrc:/qt/qml/Tesk/Screens/SearchBody.qml"), &nav, QVariant());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    auto *panel = shown.view->findChild<SearchBodyPanel *>();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->usesTouch());

    // "mala" on the keyboard's keys as the window delivers them, then "✓".
    panel->keyboard()->setText(QStringLiteral("mal"));
    QTest::keyClick(&shown.window, Qt::Key_Down);   // row 1: "a"
    QTest::keyClick(&shown.window, Qt::Key_Return); // types "a"
    ASSERT_EQ(panel->query(), QStringLiteral("mala"));
    ASSERT_TRUE(testing::pumpUntil([&] { return !panel->isSearching() && panel->total() > 0; }));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&shown.window, Qt::Key_Down);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&shown.window, Qt::Key_Right);
    QTest::keyClick(&shown.window, Qt::Key_Return);
    ASSERT_TRUE(panel->isBrowsing());
    // The rails fade in.
    ASSERT_TRUE(testing::pumpUntil([&] {
        (void)shown.window.grabWindow();
        return !textsShowing(shown.view.get(), QStringLiteral("<img")).isEmpty();
    }));
    // Every text showing the name is plain (while the rails fade in, a card and the
    // rail that replaces it may both be drawn for a frame).
    const QList<bool> inRails = textsShowing(shown.view.get(), QStringLiteral("<img"));
    EXPECT_FALSE(inRails.isEmpty());
    EXPECT_FALSE(inRails.contains(false)) << "the card's name, as plain text";

    // The detail page of that film.
    const M3UEntry film = panel->results().sections.first().items.first();
    ASSERT_TRUE(film.name.contains(QStringLiteral("<img")));
    SearchDetailPanel page(film);
    page.start();
    QQmlComponent component(&shown.engine, QUrl(QStringLiteral("qrc:/qt/qml/Tesk/Screens/SearchDetailPage.qml")));
    std::unique_ptr<QObject> created(
            component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&page)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *pageView = qobject_cast<QQuickItem *>(created.get());
    pageView->setParentItem(shown.window.contentItem());
    pageView->setSize(QSizeF(1280, 720));
    (void)shown.window.grabWindow();
    EXPECT_EQ(textsShowing(pageView, QStringLiteral("<img")), QList<bool>({true})) << "the title, as plain text";

    std::unique_ptr<QObject> control =
            testing::richTextShowingImage(shown.engine, shown.window.contentItem(), server.url(QStringLiteral("/control.png")));
    ASSERT_TRUE(control);
    (void)shown.window.grabWindow();
    ASSERT_TRUE(testing::pumpUntil([&] { return !server.requestsTo(QStringLiteral("/control.png")).isEmpty(); }));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/t.png")).isEmpty());

    page.markClosed();
    created.reset();
    control.reset();
    shown.view.reset();
    SearchNavState::instance().clear();
    index.resetForPlaylistSwitch();
    testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Auto));
}

} // namespace
} // namespace tesk
