// The search body and the detail page drawn in an offscreen window: the keys the view
// forwards reach the screen, a name carrying markup is shown as written in the rails,
// the bar and the detail page, and the image it names is never fetched.
#include "shell/device/device_profile.h"
#include "shell/navigation/search_nav_state.h"
#include "shell/navigation/tv_nav_controller.h"
#include "screens/detail/screen_views.h"
#include "screens/detail/search_detail_panel.h"
#include "screens/detail/screens_test_env.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/search/search_body_panel.h"
#include "shell/view_url.h"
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

// Every card of the rails drawn with the focus mark.
void collectFocusedCards(QQuickItem *root, QList<QQuickItem *> &found)
{
    for (QQuickItem *item : root->childItems()) {
        if (!item->isVisible())
            continue;
        const bool card = QString::fromLatin1(item->metaObject()->className()).startsWith(u"SearchResultCard");
        if (card && item->property("focused").toBool())
            found << item;
        collectFocusedCards(item, found);
    }
}

// Whether the one focused card lies whole inside the rails' view.
bool focusedCardInView(QQuickItem *rails)
{
    QList<QQuickItem *> focused;
    collectFocusedCards(rails, focused);
    if (focused.size() != 1)
        return false;
    const QRectF card = focused.first()->mapRectToItem(rails, QRectF(QPointF(), focused.first()->size()));
    return QRectF(QPointF(), rails->size()).contains(card);
}

// The search body in the TV layout, in an offscreen 1280 × 720 window, over a playlist
// of the test's; the shared state put back afterwards.
class SearchViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::keepScreenViews();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        SearchNavState::instance().clear();
        testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Tv));
        nav.configureMenu({0}, std::nullopt, std::nullopt, 1, std::nullopt);
        nav.goToSectionBody(1, 0);
    }
    void TearDown() override
    {
        shown.view.reset();
        SearchNavState::instance().clear();
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        testing::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Auto));
    }

    // Loads `playlist` and shows the body; its screen, or null (with a failure added).
    SearchBodyPanel *show(const QString &playlist)
    {
        testing::waitFor(LazyPlaylistIndex::instance().loadFromString(playlist));
        const QString error = shown.mount(viewUrl(u"Tesk.Screens", u"SearchBody"), &nav, QVariant());
        if (!error.isEmpty())
            ADD_FAILURE() << error.toStdString();
        return error.isEmpty() ? shown.view->findChild<SearchBodyPanel *>() : nullptr;
    }

    // `typed` plus an "a" from the keyboard's keys as the window delivers them, then
    // "✓" once the results are in: the rails take the keys.
    void searchAndBrowse(SearchBodyPanel *panel, const QString &typed)
    {
        panel->keyboard()->setText(typed);
        QTest::keyClick(&shown.window, Qt::Key_Down);   // row 1: "a"
        QTest::keyClick(&shown.window, Qt::Key_Return); // types "a"
        ASSERT_EQ(panel->query(), typed + u'a');
        ASSERT_TRUE(testing::pumpUntil([&] { return !panel->isSearching() && panel->total() > 0; }));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(&shown.window, Qt::Key_Down);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&shown.window, Qt::Key_Right);
        QTest::keyClick(&shown.window, Qt::Key_Return);
        ASSERT_TRUE(panel->isBrowsing());
    }

    testing::BodyTestStores stores;
    TvNavController nav{1, 2, [](int i) { return i == 1 ? ContentType::search : ContentType::home; }};
    testing::BodyInWindow shown;
};

TEST_F(SearchViews, TheFocusedCardIsScrolledIntoViewAlongARailAndDownTheRails)
{
    // Four rails ("Canales", "Películas", "Series", "Radio"), the films' twenty cards
    // far wider than the window, and the window made too short for the four.
    QString playlist = QStringLiteral("#EXTM3U\n");
    const auto add = [&playlist](const QString &group, const QString &name, const QString &path) {
        playlist += QStringLiteral("#EXTINF:-1 group-title=\"%1\",%2\nhttp://127.0.0.1:9/%3\n").arg(group, name, path);
    };
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("Noticias"), QStringLiteral("Mapa TV %1").arg(i), QStringLiteral("live/u/p/%1.ts").arg(200 + i));
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("Cine Accion"), QStringLiteral("Mapa %1").arg(i), QStringLiteral("movie/u/p/%1.mp4").arg(100 + i));
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("Series Drama"), QStringLiteral("Mapa Serie %1 S01E01").arg(i),
            QStringLiteral("series/u/p/%1.mp4").arg(300 + i));
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("RADIO Latina"), QStringLiteral("Radio Mapa %1").arg(i), QStringLiteral("radio/%1").arg(400 + i));
    SearchBodyPanel *panel = show(playlist);
    ASSERT_TRUE(panel);
    auto *rails = shown.view->findChild<QQuickItem *>(QStringLiteral("searchRails"));
    ASSERT_TRUE(rails);
    shown.window.resize(1280, 480);
    shown.view->setHeight(480);

    ASSERT_NO_FATAL_FAILURE(searchAndBrowse(panel, QStringLiteral("map")));
    const QList<SearchResultSection> &sections = panel->results().sections;
    QStringList shape;
    for (const SearchResultSection &section : sections)
        shape << section.title + u' ' + QString::number(section.items.size());
    ASSERT_EQ(shape.size(), 4) << shape.join(u',').toStdString();
    ASSERT_EQ(sections[1].items.size(), 20) << shape.join(u',').toStdString();
    ASSERT_TRUE(testing::pumpUntil([&] { return focusedCardInView(rails); }));

    // Down to the films, along them to the last card, then down to the last rail.
    QTest::keyClick(&shown.window, Qt::Key_Down);
    for (int i = 1; i < 20; ++i)
        QTest::keyClick(&shown.window, Qt::Key_Right);
    ASSERT_EQ(panel->railIndex(), 1);
    ASSERT_EQ(panel->itemIndex(), 19);
    EXPECT_TRUE(testing::pumpUntil([&] { return focusedCardInView(rails); })) << "the 20th film is out of view";
    QTest::keyClick(&shown.window, Qt::Key_Down);
    QTest::keyClick(&shown.window, Qt::Key_Down);
    ASSERT_EQ(panel->railIndex(), 3);
    EXPECT_TRUE(testing::pumpUntil([&] { return focusedCardInView(rails); })) << "the last rail is out of view";
}

TEST_F(SearchViews, TheRailsAndTheDetailPageShowNamesAsWrittenAndFetchNoImageOfThem)
{
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/t.png"), testing::Reply{});
    server.on("GET", QStringLiteral("/control.png"), testing::Reply{});
    SearchBodyPanel *panel = show(testing::searchFixture(server.port()));
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->usesTouch());

    // "mala", then "✓".
    ASSERT_NO_FATAL_FAILURE(searchAndBrowse(panel, QStringLiteral("mal")));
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
    QQmlComponent component(&shown.engine, viewUrl(u"Tesk.Screens", u"SearchDetailPage"));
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
}

} // namespace
} // namespace tesk
