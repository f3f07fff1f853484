// The live TV screen's views in a real window (Xvfb, 1280 × 720): the real index and
// shared guide behind LiveTvBody.qml, virtual time at 20:29 in Madrid, pixels read from
// grabWindow() and a loopback server that must never see the request a channel name
// written as markup would make.
#include "content/epg/epg_cache.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "screens/live/live_tv_body_panel.h"
#include "playlist/index/lazy_playlist_index.h"
#include "live_test_support.h"
#include "shell/view_url.h"
#include "support/loopback_server.h"
#include "support/needs_display.h"
#include "support/rich_text_probe.h"
#include "support/body_in_window.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Player();
void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

using testing::madrid;

constexpr int kChannels = 12;
constexpr int kGridTop = 274; // the preview zone takes 38 % of 720
constexpr int kRowsTop = kGridTop + 28;

// Channel i: "Antes i" 19:50–20:(35+i), "Después i" to 21:30, "Tarde i" to 23:00.
EpgProgramMap guide()
{
    EpgProgramMap programs;
    for (int i = 0; i < kChannels; ++i) {
        const QString channel = QStringLiteral("c%1.es").arg(i);
        auto make = [&](const QString &title, const QDateTime &start, const QDateTime &stop) {
            EpgProgram p;
            p.ch = channel;
            p.title = title.arg(i);
            p.start = start.toMSecsSinceEpoch();
            p.stop = stop.toMSecsSinceEpoch();
            return p;
        };
        programs.insert(channel, {make(QStringLiteral("Antes %1"), madrid(19, 50), madrid(20, 35 + i)),
                                  make(QStringLiteral("Después %1"), madrid(20, 35 + i), madrid(21, 30)),
                                  make(QStringLiteral("Tarde %1"), madrid(21, 30), madrid(23, 0))});
    }
    return programs;
}

QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name && child->isVisible())
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

int brightness(QRgb pixel)
{
    return qRed(pixel) + qGreen(pixel) + qBlue(pixel);
}

class LiveScreensOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        static const bool registered = [] {
            qml_register_types_Tesk_Shell();
            qml_register_types_Tesk_Player();
            qml_register_types_Tesk_Screens();
            return true;
        }();
        (void)registered;
        clock->setWallTime(madrid(20, 29));
        server.on("GET", QStringLiteral("/t.png"), tesk::testing::Reply{200, QByteArray("not an image"), "image/png"});

        QString body = QStringLiteral("#EXTM3U\n");
        for (int i = 0; i < kChannels; ++i) {
            const QString name = i == 0 ? QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/t.png")).toString())
                                        : QStringLiteral("Canal %1").arg(i);
            body += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1.es\" group-title=\"Todos\",%2\nhttp://srv.test/live/%1.ts\n")
                            .arg(i)
                            .arg(name);
        }
        LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
        tesk::testing::waitFor(index.loadFromString(body));
        tesk::testing::waitFor(index.loadSection(ContentSection::live));
        EpgCache::Indexed indexed = EpgCache::indexed(EpgLibrary(EpgChannelMap(), guide()));
        EpgCache::instance().update(std::move(indexed.library), std::move(indexed.index));

        nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav.enterContent();
        nav.enterBody();

        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // As in the application: the preview, the grid and the rows' strips are built
        // between the window's frames.
        engine.setIncubationController(window.incubationController());
        QQmlComponent component(&engine, viewUrl(u"Tesk.Screens", u"LiveTvBody"));
        view.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
        ASSERT_TRUE(view) << component.errorString().toStdString();
        view->setProperty("nav", QVariant::fromValue(&nav));
        view->setProperty("groupId", QVariant());
        component.completeCreate();
        window.resize(1280, 720);
        view->setParentItem(window.contentItem());
        view->setSize(QSizeF(1280, 720));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->forceActiveFocus();
        panel = view->property("panel").value<LiveTvBodyPanel *>();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return itemsNamed(view.get(), QStringLiteral("epgSlot")).size() > 20; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->epgOffset() == 174; }, 5000));
        // The highlight's colour animates in, and a row shows its channel first and builds
        // its strip in the next turns (rows below the viewport too): wait until three
        // frames in a row agree while nothing is being built and every row has all its
        // blocks (the area's parent is the row, which holds its blocks).
        const auto allRowsBuilt = [&] {
            if (engine.incubationController()->incubatingObjectCount() > 0)
                return false;
            const QList<QQuickItem *> rows = itemsNamed(view.get(), QStringLiteral("programmeArea"));
            return std::all_of(rows.begin(), rows.end(), [](QQuickItem *row) {
                const qsizetype blocks = row->parentItem()->property("blocks").toList().size();
                return blocks > 0 && itemsNamed(row, QStringLiteral("epgSlot")).size() == blocks;
            });
        };
        QImage last;
        int same = 0;
        ASSERT_TRUE(tesk::testing::pumpUntil([&] {
            const QImage now = window.grabWindow();
            same = now == last && allRowsBuilt() ? same + 1 : 0;
            last = now;
            return same >= 2;
        }, 10000));
    }
    void TearDown() override
    {
        view.reset();
        EpgCache::instance().update(EpgLibrary());
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
    }
    QImage grab() { return window.grabWindow(); }

    tesk::testing::ScopedMadridTime zone;
    tesk::testing::BodyTestStores stores;
    ScopedManualClock clock;
    tesk::testing::LoopbackServer server;
    TvNavController nav{0, 2, [](int i) { return i == 0 ? ContentType::liveTv : ContentType::home; }};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    LiveTvBodyPanel *panel = nullptr;
};

TEST_F(LiveScreensOnDisplay, RowsShowNowAndNextAndTheGridLinesUpWithTheClock)
{
    // Now (the programme on air at 20:29) and next of every row on screen.
    const QList<QQuickItem *> rows = itemsNamed(view.get(), QStringLiteral("programmeArea"));
    ASSERT_GE(rows.size(), 6);
    for (QQuickItem *row : rows) {
        const QList<QQuickItem *> blocks = itemsNamed(row, QStringLiteral("epgSlot"));
        ASSERT_GE(blocks.size(), 3);
        const QString now = blocks[0]->property("title").toString();
        ASSERT_TRUE(now.startsWith(QStringLiteral("Antes "))) << now.toStdString();
        const QString channel = now.mid(6);
        EXPECT_TRUE(blocks[0]->property("now").toBool());
        EXPECT_EQ(blocks[0]->width(), 360);
        EXPECT_EQ(blocks[1]->property("title").toString(), QStringLiteral("Después ") + channel);
        EXPECT_FALSE(blocks[1]->property("now").toBool());
        EXPECT_EQ(blocks[2]->property("title").toString(), QStringLiteral("Tarde ") + channel);
    }

    const QImage image = grab();
    // Header cell borders at 220 + 180 i − 174 (the grid scrolled to 20:29).
    const int headerY = kGridTop + 14;
    for (int i = 1; i < 7; ++i) {
        const int x = 220 + 180 * i - 174;
        EXPECT_GT(brightness(image.pixel(x, headerY)), brightness(image.pixel(x + 2, headerY)) + 30) << "header x=" << x;
    }
    // Block borders of an unselected row at 221 + 6 × (minutes after 20:00) − 174.
    const int rowY = kRowsTop + 64 + 56;
    for (int minutes : {60, 90, 180}) {
        const int x = 221 + 6 * minutes - 174;
        EXPECT_GT(brightness(image.pixel(x, rowY)), brightness(image.pixel(x + 2, rowY)) + 10) << "block x=" << x;
    }
    // The selected (first) row is highlighted, the second is not; the column is 220 px.
    const QRgb selected = image.pixel(5, kRowsTop + 32);
    const QRgb plain = image.pixel(5, kRowsTop + 64 + 32);
    EXPECT_GT(qBlue(selected), qRed(selected) + 30);
    EXPECT_LT(qBlue(plain), qBlue(selected) - 30);
    EXPECT_GT(brightness(image.pixel(220, kRowsTop + 96)), brightness(image.pixel(218, kRowsTop + 96)));

    // Down moves the highlight one 64 px row.
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(panel->selected(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage moved = grab();
        return qBlue(moved.pixel(5, kRowsTop + 64 + 32)) > qRed(moved.pixel(5, kRowsTop + 64 + 32)) + 30
               && qBlue(moved.pixel(5, kRowsTop + 32)) < qBlue(selected) - 30;
    }, 3000));
}

TEST_F(LiveScreensOnDisplay, AChannelNamedLikeMarkupIsShownAsTextAndFetchesNothing)
{
    const QList<QQuickItem *> names = itemsNamed(view.get(), QStringLiteral("channelName"));
    ASSERT_FALSE(names.isEmpty());
    const QString raw = QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/t.png")).toString());
    bool shown = false;
    for (QQuickItem *name : names)
        shown = shown || name->property("text").toString() == raw;
    EXPECT_TRUE(shown);
    const QList<QQuickItem *> preview = itemsNamed(view.get(), QStringLiteral("livePreviewName"));
    ASSERT_EQ(preview.size(), 1);
    EXPECT_EQ(preview[0]->property("text").toString(), raw);

    // Waits for a control's image instead of for a fixed time.
    server.on("GET", QStringLiteral("/control.png"), tesk::testing::Reply{});
    std::unique_ptr<QObject> control =
            tesk::testing::richTextShowingImage(engine, window.contentItem(), server.url(QStringLiteral("/control.png")));
    ASSERT_TRUE(control);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return !server.requestsTo(QStringLiteral("/control.png")).isEmpty(); }));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/t.png")).isEmpty());
}

// A page over the shell keeps the remote: a navigation notice (the loader's change probe
// reloading the sections does one) must not give the keys back to the body below it.
TEST_F(LiveScreensOnDisplay, APageAboveKeepsTheKeysWhenTheNavigationNotifies)
{
    QQuickItem shellRoot;
    shellRoot.setObjectName(QStringLiteral("appShell"));
    shellRoot.setParentItem(window.contentItem());
    shellRoot.setSize(QSizeF(1280, 720));
    view->setParentItem(&shellRoot);
    QString error;
    std::unique_ptr<QQuickItem> page = testing::pageAbove(engine, window, &error);
    ASSERT_TRUE(page) << error.toStdString();
    ASSERT_TRUE(page->hasActiveFocus());
    const int selectedBefore = panel->selected();

    // The navigation notifies, as a section reload or a menu change does.
    QSignalSpy notified(&nav, &TvNavController::changed);
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(notified.count(), 1);
    EXPECT_TRUE(page->hasActiveFocus()) << "the body took the keys from the page above it";

    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(page->property("keys").toInt(), 2);
    EXPECT_EQ(panel->selected(), selectedBefore) << "a key under the page zapped the channel";

    // With the page gone and the focus back in the shell (as the page layer gives it), a
    // notice gives the body the keys again.
    page.reset();
    shellRoot.forceActiveFocus();
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(view->hasActiveFocus());
    view->setParentItem(window.contentItem());
}

} // namespace
} // namespace tesk
