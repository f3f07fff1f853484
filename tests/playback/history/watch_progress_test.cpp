// The progress bar over posters: what it shows for a title of the watch history, as a
// table of positions in a 200 s title drawn 200 px wide, and how the view follows it.
#include "../player_test_harness.h"

#include "playback/history/watch_progress.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

// Declared by hand so that the overlay test can register the Tesk.Player types itself, before its
// engine resolves the import.
void qml_register_types_Tesk_Player();

using namespace tesk;
using namespace tesk::testing;
using namespace std::chrono_literals;

namespace {

// The id doubles as the title, and both timestamps hold the same instant, so entries differ only
// in id, position, duration and time of saving.
WatchHistoryEntry entryAt(const QString &id, std::chrono::seconds position, std::chrono::seconds duration)
{
    WatchHistoryEntry entry;
    entry.entryId = id;
    entry.title = id;
    entry.type = QStringLiteral("movie");
    entry.position = position;
    entry.duration = duration;
    entry.watchedAt = QDateTime::currentDateTime();
    entry.lastResumedAt = entry.watchedAt;
    return entry;
}

} // namespace

TEST(WatchProgressTest, ShowsNothingARedShareOrAFullGreenBar)
{
    PlayerHarness harness;
    struct Case {
        int position;
        bool shown;
        bool watched;
        int pixels; // of 200
    };
    // Of 200 s, 4 s (2%) is too little to show; 5 s would be 5 px but is raised to 6; 10 s is
    // drawn to scale; 192 s (96%) counts as watched and fills all 200 px, not 192.
    const QList<Case> cases = {{4, false, false, 0}, {5, true, false, 6}, {10, true, false, 10}, {192, true, true, 200}};
    for (const Case &c : cases) {
        const QString id = QStringLiteral("movie:%1").arg(c.position);
        // The save must finish first, because the checks below read the progress right after
        // setEntryId without waiting.
        tesk::testing::waitFor(harness.history->save(entryAt(id, std::chrono::seconds(c.position), 200s)));
        WatchProgress progress(nullptr, harness.history.get());
        progress.setEntryId(id);
        EXPECT_EQ(progress.isShown(), c.shown) << c.position;
        EXPECT_EQ(progress.isWatched(), c.watched) << c.position;
        EXPECT_EQ(qRound(progress.fill() * 200), c.pixels) << c.position;
    }
    WatchProgress unknown(nullptr, harness.history.get());
    unknown.setEntryId(QStringLiteral("movie:none"));
    EXPECT_FALSE(unknown.isShown());
}

TEST(WatchProgressTest, TheOverlayFollowsTheHistory)
{
    qml_register_types_Tesk_Player();
    // The QML below names no repository, so the entries go to the app-wide instance instead of the
    // harness's history.
    WatchHistoryRepository &history = WatchHistoryRepository::instance();
    tesk::testing::waitFor(history.initialize());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tesk.Player\n"
                      "WatchProgressOverlay { width: 200; height: 300; barHeight: 4; entryId: \"movie:overlay\" }",
                      QUrl());
    // Declared after the engine, so the item is destroyed before the engine it runs in.
    std::unique_ptr<QObject> created(component.create());
    ASSERT_TRUE(created) << qPrintable(component.errorString());
    auto *bar = created->findChild<QQuickItem *>(QStringLiteral("progressBar"));
    auto *fill = created->findChild<QQuickItem *>(QStringLiteral("progressFill"));
    auto *mark = created->findChild<QQuickItem *>(QStringLiteral("watchedMark"));
    // The lookups go by objectName; a renamed item ends the test here instead of dereferencing
    // null.
    ASSERT_TRUE(bar && fill && mark);
    EXPECT_FALSE(bar->isVisible());

    tesk::testing::waitFor(history.save(entryAt(QStringLiteral("movie:overlay"), 10s, 200s)));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    EXPECT_EQ(fill->width(), 10);
    EXPECT_EQ(bar->height(), 4);
    // The bar sits on the bottom edge: 300 - 4 = 296.
    EXPECT_EQ(bar->y(), 296);
    EXPECT_FALSE(mark->isVisible());

    // Saving under the same id moves the existing overlay from the partial bar to the watched
    // state.
    tesk::testing::waitFor(history.save(entryAt(QStringLiteral("movie:overlay"), 192s, 200s)));
    ASSERT_TRUE(waitUntil([&] { return mark->isVisible(); }));
    EXPECT_EQ(fill->width(), 200);
}
