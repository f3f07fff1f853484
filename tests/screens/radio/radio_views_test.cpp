// The radio views and the root's snack bar with a station name that carries markup:
// every text showing it is plain text, so the markup is shown, not rendered, and its
// <img> is never fetched (a rich-text control beside them does fetch its own). And the
// radio body in an offscreen window: its station screen is built between frames.
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/detail/screen_views.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/radio/radio_body_panel.h"
#include "radio_test_support.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/loopback_server.h"
#include "support/rich_text_probe.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>


namespace tesk {
namespace {

TEST(RadioViews, NamesFromPlaylistsAreShownAsPlainText)
{
    testing::keepScreenViews();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/t.png"), testing::Reply{});
    server.on("GET", QStringLiteral("/control.png"), testing::Reply{});
    const QString marked = QStringLiteral("<b>Radio</b> <img src=\"%1\">").arg(server.url(QStringLiteral("/t.png")).toString());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    SnackBarHost snacks;
    snacks.show(QStringLiteral("★ Añadido a Favoritos: ") + marked, 2000);
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Tesk.Shell\nimport Tesk.Screens\n"
                                 "Item {\n"
                                 "  width: 1280; height: 720\n"
                                 "  property string marked\n"
                                 "  property var host\n"
                                 "  Column {\n"
                                 "    width: parent.width\n"
                                 "    RadioCard { width: 160; height: 118; name: marked; initial: 'R' }\n"
                                 "    RadioNowPlayingBar { width: 1280; name: marked; group: marked }\n"
                                 "  }\n"
                                 "  SnackBar { host: parent.host }\n"
                                 "}\n"),
                      QUrl());
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
            {{QStringLiteral("marked"), marked}, {QStringLiteral("host"), QVariant::fromValue(&snacks)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    window.resize(1280, 720);
    root->setParentItem(window.contentItem());
    window.show();
    (void)window.grabWindow(); // lays out and draws every text once

    int shown = 0;
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (!item->inherits("QQuickText") || !item->property("text").toString().contains(QStringLiteral("<img")))
            continue;
        ++shown;
        EXPECT_EQ(item->property("textFormat").toInt(), 0) << "Text.PlainText: " << qPrintable(item->property("text").toString());
    }
    EXPECT_EQ(shown, 4) << "card name, bar name and group, snack";

    // A rich text drawn after them fetches its image: once that request is in, the
    // views' image would have been asked for too.
    std::unique_ptr<QObject> controlText =
            testing::richTextShowingImage(engine, window.contentItem(), server.url(QStringLiteral("/control.png")));
    ASSERT_TRUE(controlText);
    (void)window.grabWindow();
    ASSERT_TRUE(testing::pumpUntil([&] { return !server.requestsTo(QStringLiteral("/control.png")).isEmpty(); }));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/t.png")).isEmpty());
}

TEST(RadioViews, TheStationScreenIsBuiltBetweenFramesAndFollowsTheFocus)
{
    testing::keepScreenViews();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::BodyTestStores stores;
    QList<testing::RadioStation> stations;
    for (int i = 0; i < 60; ++i)
        stations << testing::RadioStation{QStringLiteral("RADIO Pop"), QStringLiteral("Estación %1").arg(i),
                                          QStringLiteral("http://radio.example/s/%1").arg(i), QString()};
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(testing::radioPlaylist(stations)));
    testing::waitFor(index.loadSection(ContentSection::radio));
    TvNavController nav{0, 2, [](int i) { return i == 0 ? ContentType::radio : ContentType::home; }};
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.enterContent();
    nav.enterBody();

    testing::BodyInWindow shown;
    const QString error = shown.mount(viewUrl(u"Tesk.Screens", u"RadioBody"), &nav, QStringLiteral("RADIO Pop"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::unique_ptr<QQuickItem> &view = shown.view;
    auto *panel = view->findChild<RadioBodyPanel *>();
    ASSERT_TRUE(panel);

    // Until the station screen is built the loading view stays; then the cards replace it.
    bool loadingWhileBuilding = true;
    ASSERT_TRUE(testing::pumpUntil([&] {
        const bool loading = testing::visibleNamed(view.get(), QStringLiteral("radioLoading")) != nullptr;
        if (panel->view() == QStringLiteral("stations") && !testing::visibleNamed(view.get(), QStringLiteral("radioGrid")))
            loadingWhileBuilding = loadingWhileBuilding && loading;
        return !loading && testing::visibleNamed(view.get(), QStringLiteral("radioBadge")) != nullptr;
    }));
    EXPECT_TRUE(loadingWhileBuilding);

    // Down moves a row of seven and the grid scrolls to keep the card in view.
    QQuickItem *grid = testing::visibleNamed(view.get(), QStringLiteral("radioGrid"));
    ASSERT_TRUE(grid);
    const double top = grid->property("contentY").toDouble();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&shown.window, Qt::Key_Down);
    EXPECT_EQ(panel->focusedIndex(), 28);
    EXPECT_TRUE(testing::pumpUntil([&] { return grid->property("contentY").toDouble() > top + 100; }));

    view.reset();
    index.resetForPlaylistSwitch();
}

} // namespace
} // namespace tesk
