// The list column's rows of films: the catalogue sections of the real index, shown by
// their display names, and the memo never serving rows built before the statistics.
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace tesk {
namespace {

QStringList namesOf(const ListColumnRows &rows)
{
    QStringList names;
    for (const ListColumnRow &row : rows)
        names << row.displayName;
    return names;
}

TEST(SectionListGroups, FilmRowsShowDisplayNamesAndTheMemoFollowsTheStatistics)
{
    testing::ScopedPreferences prefs;
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/catalog/groups.m3u"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(file.readAll());
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    testing::waitFor(index.setGroupOrderMode(ContentType::movies, SmartGroupMode::smart));
    // As the application plugs it in.
    ShellSeams::services().catalogSections = [&index](ContentType type, bool hideAdult) {
        return std::optional<WorkerJob<SmartCatalogSectionList>>(index.catalogSectionsJob(type, hideAdult));
    };

    // Rows asked for before the films are read and counted are remembered...
    const ListColumnRows early = SectionListGroups::rowsFor(ContentType::movies, index, QStringLiteral("es"));
    testing::waitFor(index.loadSection(ContentSection::movies));
    testing::waitFor(index.waitForSectionStats(ContentSection::movies));
    // ...and not served once the statistics changed what the sections hold.
    const ListColumnRows fresh = SectionListGroups::computeRows(ContentType::movies, index, QStringLiteral("es"));
    const ListColumnRows served = SectionListGroups::rowsFor(ContentType::movies, index, QStringLiteral("es"));
    EXPECT_EQ(namesOf(served), namesOf(fresh));
    EXPECT_NE(namesOf(early), namesOf(fresh)) << "the statistics add the year groups";

    const QStringList names = namesOf(served);
    EXPECT_TRUE(names.contains(QStringLiteral("Netflix"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Netflix 4K")));
    EXPECT_TRUE(names.contains(QStringLiteral("Películas 2026")));
    EXPECT_FALSE(names.contains(QStringLiteral("2026 Estrenos")));

    ShellSeams::services().catalogSections = {};
    index.resetForPlaylistSwitch();
}

// Live TV's rows: the pinned and all rows on top, in the language shown, then the
// list's groups in their order, without those named like the rows on top or hidden by
// parental control; a provider's group named like a pinned label is shown by its
// translation.
TEST(SectionListGroups, LiveRowsAreThePinnedRowsThenTheListsGroups)
{
    testing::ScopedPreferences prefs;
    const QStringList groups{"Sport ᴴᴰ", "favoritos", "XXX Adultos", "Кино", "Historial", "Noticias"};
    QString body = QStringLiteral("#EXTM3U\n");
    for (const QString &group : groups)
        body += QStringLiteral("#EXTINF:-1 group-title=\"%1\",Canal\nhttp://tv.example.com/live/1.ts\n").arg(group);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    testing::waitFor(index.setGroupOrderMode(ContentType::liveTv, SmartGroupMode::provider));
    ShellSeams::plugIndexRows();
    ShellSeams::services().groupBlockTest = [] {
        return [](const QString &title) { return title.startsWith(QStringLiteral("XXX")); };
    };

    const ListColumnRows rows = SectionListGroups::computeRows(ContentType::liveTv, index, QStringLiteral("en"));
    const ListColumnRows expected{{"Favoritos", "Favorites"}, {"Todos los canales", "All Channels"},
                                  {"Sport ᴴᴰ", "Sport ᴴᴰ"},   {"Кино", "Кино"},
                                  {"Historial", "History"},     {"Noticias", "Noticias"}};
    EXPECT_EQ(rows, expected);

    ShellSeams::services() = {};
    index.resetForPlaylistSwitch();
}

// Rows asked for again after a parental change: the first request's rows are dropped,
// the newer request's come once, made in a worker, equal to rows made at once, without
// the group blocked since.
TEST(SectionListGroups, RowsMadeInAWorkerFollowTheNewestRequest)
{
    testing::ScopedPreferences prefs;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 500; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Grupo %1\",Canal %1\nhttp://tv.example.com/live/%1.ts\n").arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    ShellSeams::plugIndexRows();
    // The parental test as it stands when the rows are asked for. Each making waits in
    // its worker until the test lets it go: the first is still running when the rows are
    // asked for again, however fast a worker is.
    QString blocked;
    std::atomic<QThread *> testedOn = nullptr;
    auto go = std::make_shared<QSemaphore>();
    ShellSeams::services().groupBlockTest = [&blocked, &testedOn, go] {
        return [blocked, &testedOn, go, waited = std::make_shared<std::atomic<bool>>(false)](const QString &title) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread() && !waited->exchange(true))
                go->acquire();
            testedOn = QThread::currentThread();
            return title == blocked;
        };
    };
    QSignalSpy ready(&SectionListGroups::notifier(), &SectionRowsNotifier::rowsReady);
    const QString es = QStringLiteral("es");

    EXPECT_FALSE(SectionListGroups::readyRows(ContentType::liveTv, index, es).has_value());
    EXPECT_TRUE(SectionListGroups::isMaking());
    blocked = QStringLiteral("Grupo 7");
    ShellSeams::bumpRevision(); // as a parental change does
    EXPECT_FALSE(SectionListGroups::readyRows(ContentType::liveTv, index, es).has_value());
    go->release(2);
    ASSERT_TRUE(QTest::qWaitFor([] { return !SectionListGroups::isMaking(); }, 20000));
    EXPECT_EQ(ready.count(), 1) << "the first request's rows are dropped";

    const std::optional<ListColumnRows> rows = SectionListGroups::readyRows(ContentType::liveTv, index, es);
    ASSERT_TRUE(rows.has_value());
    EXPECT_NE(testedOn.load(), QThread::currentThread());
    EXPECT_EQ(*rows, SectionListGroups::computeRows(ContentType::liveTv, index, es));
    const QStringList names = namesOf(*rows);
    EXPECT_EQ(names.size(), 2 + 499);
    EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("Favoritos"), QStringLiteral("Todos los canales")}));
    EXPECT_TRUE(names.contains(QStringLiteral("Grupo 6")));
    EXPECT_FALSE(names.contains(QStringLiteral("Grupo 7")));

    ShellSeams::services() = {};
    index.resetForPlaylistSwitch();
}

// Rows asked for again, twice, while the first are being made: no second making starts
// beside the running one (a list of a million groups costs a hundred megabytes a
// making); once it ends its rows are dropped and the newest ask alone is made.
TEST(SectionListGroups, OneMakingOfAKindAtATimeAndTheNewestAskMadeAfterIt)
{
    testing::ScopedPreferences prefs;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 20; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Grupo %1\",Canal %1\nhttp://tv.example.com/live/%1.ts\n").arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    // Each making's groups name the making; a making waits in its worker until let go.
    int made = 0;
    auto go = std::make_shared<QSemaphore>();
    auto running = std::make_shared<std::atomic<int>>(0);
    auto mostAtOnce = std::make_shared<std::atomic<int>>(0);
    ShellSeams::services().groupsForContentType = [&made, go, running,
                                                   mostAtOnce](ContentType) -> std::optional<WorkerJob<OrderedTitles>> {
        ++made;
        return [round = made, go, running, mostAtOnce] {
            const int now = ++*running;
            if (now > *mostAtOnce)
                *mostAtOnce = now;
            go->acquire();
            --*running;
            return OrderedTitles({QStringLiteral("Making %1").arg(round)});
        };
    };
    QSignalSpy ready(&SectionListGroups::notifier(), &SectionRowsNotifier::rowsReady);
    const QString es = QStringLiteral("es");

    EXPECT_FALSE(SectionListGroups::readyRows(ContentType::liveTv, index, es).has_value());
    for (int ask = 0; ask < 2; ++ask) {
        ShellSeams::bumpRevision();
        EXPECT_FALSE(SectionListGroups::readyRows(ContentType::liveTv, index, es).has_value());
    }
    EXPECT_EQ(made, 1) << "a making started beside the running one";

    go->release(8);
    ASSERT_TRUE(QTest::qWaitFor([] { return !SectionListGroups::isMaking(); }, 20000));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(mostAtOnce->load(), 1);
    EXPECT_EQ(ready.count(), 1) << "the outdated rows are dropped";
    const std::optional<ListColumnRows> rows = SectionListGroups::readyRows(ContentType::liveTv, index, es);
    ASSERT_TRUE(rows.has_value());
    const QStringList names = namesOf(*rows);
    EXPECT_TRUE(names.contains(QStringLiteral("Making 2"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Making 1")));

    ShellSeams::services() = {};
    index.resetForPlaylistSwitch();
}

} // namespace
} // namespace tesk
