// The live TV screen's real views over 5,000 channels in an offscreen window: the
// filter runs on a worker, a held Down reaches the last row, and the list keeps only the
// rows on screen alive.
#include "shell/navigation/tv_nav_controller.h"
#include "screens/live/live_tv_body_panel.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

int countNamed(QQuickItem *root, const QString &name)
{
    int count = 0;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        count += (child->objectName() == name && child->isVisible() ? 1 : 0) + countNamed(child, name);
    return count;
}

TEST(LiveScreenLargeList, DownHeldToTheEndOfFiveThousandChannels)
{
    static const bool registered = [] {
        qml_register_types_Tesk_Shell();
        qml_register_types_Tesk_Player();
        qml_register_types_Tesk_Screens();
        return true;
    }();
    (void)registered;
    testing::BodyTestStores stores;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 5000; ++i)
        body += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"Todos\",Canal %1\nhttp://srv.test/live/%1.ts\n").arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    testing::waitFor(index.loadSection(ContentSection::live));

    TvNavController nav{0, 2, [](int i) { return i == 0 ? ContentType::liveTv : ContentType::home; }};
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.enterContent();
    nav.enterBody();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::BodyInWindow shown;
    const QString error = shown.mount(viewUrl(u"Tesk.Screens", u"LiveTvBody"), &nav, QStringLiteral("Todos"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::unique_ptr<QQuickItem> &view = shown.view;
    auto *panel = view->property("panel").value<LiveTvBodyPanel *>();
    ASSERT_TRUE(panel);
    // A few generated names read as other sections; the rest are the live section.
    const int count = int(index.index().live.size());
    ASSERT_GT(count, 4500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->channels()->rowCount() == count; }, 20000));
    EXPECT_TRUE(panel->lastFilterOffUiThread());
    ASSERT_TRUE(QTest::qWaitFor([&] { return countNamed(view.get(), QStringLiteral("channelCell")) > 0; }, 5000));

    auto *list = view->findChild<QQuickItem *>(QStringLiteral("channelList"));
    ASSERT_TRUE(list);
    const auto holdThrough = [&](Qt::Key key) {
        for (int i = 0; i < count + 100; ++i)
            QTest::keyPress(&shown.window, key, Qt::NoModifier);
        QTest::keyRelease(&shown.window, key, Qt::NoModifier);
        return QTest::qWaitFor(
                [&] { return qAbs(list->property("contentY").toDouble() - panel->listTarget()) < 1; }, 5000);
    };
    ASSERT_TRUE(holdThrough(Qt::Key_Down));
    EXPECT_EQ(panel->selected(), count - 1);
    const double viewport = list->height();
    EXPECT_DOUBLE_EQ(panel->listTarget(), count * 64 - viewport) << "the centring target clamped to the end";
    // Rows alive: those on screen, the view's cache above and below, the current row,
    // and rows whose creation between frames a held key overtook (the view keeps those
    // until it asks for them again; how many depends on the machine's pace). A few
    // dozen, whatever the list's length, and still so after scrolling up and down again.
    EXPECT_LT(countNamed(view.get(), QStringLiteral("channelCell")), 60);
    ASSERT_TRUE(holdThrough(Qt::Key_Up));
    ASSERT_TRUE(holdThrough(Qt::Key_Down));
    EXPECT_LT(countNamed(view.get(), QStringLiteral("channelCell")), 60) << "rows pile up as the list scrolls";

    view.reset();
    index.resetForPlaylistSwitch();
}

} // namespace
} // namespace tesk
