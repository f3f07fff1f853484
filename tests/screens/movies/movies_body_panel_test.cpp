// The films screen over the real index, catalogue store and user lists: which films a
// row shows and where they come from (the timing lines say it), the row cache, the
// store without an active source, keys, and what it asks of the enrichment.
#include "screens/movies/movies_body_panel.h"

#include "catalog/tmdb_content_id.h"
#include "platform/async/worker_pool.h"
#include "screens/section/blocked_groups.h"
#include "support/qstring_printer.h"
#include "vod_test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <thread>

namespace tesk::testing {
namespace {

struct Film {
    QString group;
    QString name;
};

QString filmsPlaylist(const QList<Film> &films)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < films.size(); ++i)
        body += QStringLiteral("#EXTINF:-1 tvg-logo=\"http://img.example/%1.png\" group-title=\"%2\",%3\nhttp://vod.example/%1.mp4\n")
                        .arg(i)
                        .arg(films[i].group, films[i].name);
    return body;
}

// Playlist order: the positions the timing lines print as "s:".
QList<Film> sixFilms()
{
    return {{QStringLiteral("CINE Acción"), QStringLiteral("Alfa (2019)")},
            {QStringLiteral("CINE Acción"), QStringLiteral("Bravo (2023)")},
            {QStringLiteral("CINE Drama"), QStringLiteral("Charlie (2021)")},
            {QStringLiteral("CINE Drama"), QStringLiteral("Delta (2023)")},
            {QStringLiteral("CINE Acción"), QStringLiteral("Eco (2020)")},
            {QStringLiteral("CINE XXX"), QStringLiteral("Foxtrot (2024)")}};
}

class MoviesScreenTest : public VodScreenTest {
protected:
    void SetUp() override
    {
        VodScreenTest::SetUp();
        nav->goToSectionBody(kMoviesSection, 0);
    }
    void TearDown() override
    {
        panel.reset();
        VodScreenTest::TearDown();
    }
    MoviesBodyPanel &mount(const std::optional<QString> &row,
                           std::function<QList<int>(const MoviesFilterArgs &)> filter = {})
    {
        MoviesBodyServices services;
        services.filter = std::move(filter);
        services.index = index.get();
        services.catalogSql = sql.get();
        services.activeSources = &registry;
        services.userContent = lists.get();
        services.parental = parental.get();
        services.enrichment = &enrichment;
        services.openEntry = [this](M3UEntry entry) -> QCoro::Task<> {
            opened << entry.name;
            co_return;
        };
        services.prewarmPosters = [this](QStringList urls) { prewarmed << urls; };
        panel = std::make_unique<MoviesBodyPanel>(std::move(services));
        panel->setNav(nav.get());
        panel->setGroupKey(row);
        panel->start();
        return *panel;
    }
    // Waits for the load in progress and returns the names shown.
    QStringList settle()
    {
        EXPECT_TRUE(driveUntil([&] { return !panel->isLoading() && panel->view() != QLatin1String("loading"); }));
        QStringList names;
        for (int i = 0; i < panel->movieCount(); ++i)
            names << panel->movieAt(i)->name;
        return names;
    }
    void selectRow(const std::optional<QString> &row)
    {
        LogCapture::clear();
        panel->setGroupKey(row);
        clock->advance(220);
    }
    // The timing lines of the screen, without their load numbers.
    static QStringList moviesLines()
    {
        static const QRegularExpression number(QStringLiteral("^MOVIES load#\\d+"));
        QStringList lines;
        for (QString text : LogCapture::perfTexts())
            if (text.startsWith(QLatin1String("MOVIES load#")))
                lines << text.replace(number, QStringLiteral("MOVIES"));
        return lines;
    }
    static QString withoutTime(QString line)
    {
        static const QRegularExpression time(QStringLiteral(" in \\d+ms"));
        return line.replace(time, QString());
    }
    bool key(int k, bool repeat = false) { return panel->handleKey(KeyInput::classify(k, true, repeat)); }

    std::unique_ptr<MoviesBodyPanel> panel;
    QStringList opened;
    QStringList prewarmed;
};

TEST_F(MoviesScreenTest, RowsShowTheirFilmsFromTheStoreOrTheSection)
{
    wait(parental->addCustomKeyword(QStringLiteral("xxx")));
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    LogCapture::clear();
    mount(std::nullopt);
    // No row: every film but the blocked group's, newest first, then playlist order.
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Bravo (2023)"), QStringLiteral("Delta (2023)"),
                                     QStringLiteral("Charlie (2021)"), QStringLiteral("Eco (2020)"),
                                     QStringLiteral("Alfa (2019)")}));
    QStringList lines = moviesLines();
    ASSERT_GE(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("MOVIES START group=\"\""));
    EXPECT_EQ(withoutTime(lines.last()), QStringLiteral("MOVIES DONE path=RAM src=6 shown=5 top3=\"Bravo (2023)\"(y:2023,s:1) "
                                                    "\"Delta (2023)\"(y:2023,s:3) \"Charlie (2021)\"(y:2021,s:2)"));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Sin películas disponibles"));

    // A provider group: read from the store, only its rows.
    selectRow(QStringLiteral("CINE Acción"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Bravo (2023)"), QStringLiteral("Eco (2020)"), QStringLiteral("Alfa (2019)")}));
    lines = moviesLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("MOVIES DONE path=SQL src=3 shown=3 in "))) << lines[1].toStdString();

    // A year row: the whole section, never the store.
    selectRow(QStringLiteral("Películas 2023"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Bravo (2023)"), QStringLiteral("Delta (2023)")}));
    EXPECT_TRUE(moviesLines().last().startsWith(QLatin1String("MOVIES DONE path=RAM src=6 shown=2")));

    // "Historial" from the store, in history order (most recent first), unknown ids skipped.
    const M3UEntryList films = index->index().movies;
    wait(lists->addToHistory(TmdbContentId::contentIdFor(films[0])));
    wait(lists->addToHistory(QStringLiteral("tmdb:movie:unknown")));
    wait(lists->addToHistory(TmdbContentId::contentIdFor(films[5])));
    wait(lists->addToHistory(TmdbContentId::contentIdFor(films[3])));
    selectRow(QStringLiteral("Historial"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Delta (2023)"), QStringLiteral("Alfa (2019)")}))
            << "Foxtrot's group is blocked";
    EXPECT_EQ(withoutTime(moviesLines().last()), QStringLiteral("MOVIES DONE path=SQL-pinned n=2"));
    EXPECT_TRUE(panel->cachedRowKeys().contains(QStringLiteral("∅")));
    EXPECT_FALSE(panel->cachedRowKeys().contains(QStringLiteral("Historial"))) << "pinned rows are not kept";

    // "Últimas subidas" from the store.
    selectRow(QStringLiteral("Últimas subidas"));
    const QStringList recent = settle();
    EXPECT_FALSE(recent.contains(QStringLiteral("Foxtrot (2024)")));
    EXPECT_TRUE(moviesLines().last().startsWith(QStringLiteral("MOVIES DONE path=SQL-recent n=%1").arg(recent.size())));
}

TEST_F(MoviesScreenTest, AGroupReadFromTheStoreShowsTheSectionsOwnFilms)
{
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    LogCapture::clear();
    mount(QStringLiteral("CINE Acción"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Bravo (2023)"), QStringLiteral("Eco (2020)"), QStringLiteral("Alfa (2019)")}));
    EXPECT_TRUE(moviesLines().last().startsWith(QLatin1String("MOVIES DONE path=SQL src=3 shown=3 in ")))
            << moviesLines().join('\n').toStdString();
    // Each card is the index's own film (its address block shared), not the store's copy
    // of it, which would hold its texts a second time for as long as the row is kept.
    const M3UEntryList films = index->index().movies;
    ASSERT_EQ(films.size(), 6);
    for (int i = 0; i < panel->movieCount(); ++i) {
        const M3UEntry &shown = *panel->movieAt(i);
        ASSERT_TRUE(shown.index >= 0 && shown.index < films.size()) << shown.name.toStdString();
        EXPECT_TRUE(shown.url.sharesBlockWith(films[shown.index].url)) << shown.name.toStdString();
    }
}

TEST_F(MoviesScreenTest, TheRowsTheStoreReadAreHandedBackOnceTheRowsSettle)
{
    // A panel's large group is tens of thousands of rows read from the store and let go
    // again: without a trim, row after row of them stays as the screen's high mark.
    const auto trims = [] {
        workerPool().waitForDone();
        return LogCapture::linesContaining(QStringLiteral("[Tesk][Memory] returned freed memory")).size();
    };
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    mount(QStringLiteral("Películas 2023"));
    settle();
    clock->advance(60'000); // the trims the index's own loads asked for are over
    workerPool().waitForDone();

    const struct Row {
        std::optional<QString> row;
        const char *path;
        qsizetype trims;
    } rows[] = {
        {QStringLiteral("CINE Drama"), "path=SQL ", 1},
        {std::nullopt, "path=RAM ", 0}, // every film, from the section in memory
    };
    for (const Row &r : rows) {
        selectRow(r.row);
        settle();
        EXPECT_TRUE(moviesLines().last().contains(QLatin1String(r.path))) << moviesLines().last().toStdString();
        EXPECT_EQ(trims(), 0) << r.path << ": not while rows may still follow";
        clock->advance(MoviesBodyPanel::kStoreRowsFreedDelayMs);
        EXPECT_EQ(trims(), r.trims) << r.path;
    }
}

TEST_F(MoviesScreenTest, BlockedGroupsComeFromTheManifestAndFromEntriesReadElsewhere)
{
    wait(parental->addCustomKeyword(QStringLiteral("xxx")));
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    // A row as the store may answer it: another active list's group.
    M3UEntry elsewhere;
    elsewhere.group = QStringLiteral("OTRA XXX");
    const M3UEntryList rows{elsewhere};
    const QSet<QString> listed{QStringLiteral("CINE XXX")};
    const auto blockedIn = [&](ContentSection section, bool walkEntries) {
        return blockedGroupsQuery(parental->groupBlockTest(), *index, section, walkEntries).resolve(rows);
    };
    EXPECT_EQ(blockedIn(ContentSection::movies, false), listed);
    EXPECT_EQ(blockedIn(ContentSection::movies, true),
              (QSet<QString>{QStringLiteral("CINE XXX"), QStringLiteral("OTRA XXX")}));
    // A section whose titles the manifest does not list: the entries' own groups.
    EXPECT_EQ(blockedIn(ContentSection::radio, false), (QSet<QString>{QStringLiteral("OTRA XXX")}));
}

TEST_F(MoviesScreenTest, ARowLoadsOnceUnlessTheIndexContentsChangeMeanwhile)
{
    // The first row of a new list: its group statistics come in while the row loads,
    // which changes nothing the row shows.
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    LogCapture::clear();
    mount(QStringLiteral("CINE Drama"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Delta (2023)"), QStringLiteral("Charlie (2021)")}));
    QStringList lines = moviesLines();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("MOVIES START group=\"CINE Drama\""));
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("MOVIES DONE path=SQL src=2 shown=2"))) << lines[1].toStdString();

    // Another list indexed while a row loads: the row is loaded again, with its films.
    panel.reset();
    auto filtering = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    mount(QStringLiteral("CINE Drama"), [filtering, release](const MoviesFilterArgs &args) {
        filtering->store(true);
        while (!release->load())
            std::this_thread::yield();
        return computeMoviesFilterAndSort(args);
    });
    ASSERT_TRUE(driveUntil([&] { return filtering->load(); }));
    loadPlaylist(filmsPlaylist({{QStringLiteral("CINE Drama"), QStringLiteral("Golf (2022)")}}), ContentSection::movies);
    release->store(true);
    ASSERT_TRUE(driveUntil([&] { return panel->movieCount() == 1 && !panel->isLoading(); }));
    EXPECT_EQ(panel->movieAt(0)->name, QStringLiteral("Golf (2022)"));
}

TEST_F(MoviesScreenTest, WithoutAnActiveSourceTheStoreIsReadWithTheIndexHash)
{
    // A group title that would change the statement if it were pasted into it.
    QList<Film> films = sixFilms();
    // (A double quote ends the attribute in a playlist line, so the title carries single ones.)
    const QString hostile = QStringLiteral("CINE a 'b'); DROP TABLE entries;--");
    films << Film{hostile, QStringLiteral("Golf (2022)")};
    loadPlaylist(filmsPlaylist(films), ContentSection::movies);
    registry.clear();
    ASSERT_TRUE(registry.hashes().isEmpty());
    LogCapture::clear();
    mount(QStringLiteral("CINE Drama"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Delta (2023)"), QStringLiteral("Charlie (2021)")}));
    const QStringList done = moviesLines().filter(QStringLiteral(" DONE "));
    ASSERT_EQ(done.size(), 1) << moviesLines().join('\n').toStdString();
    EXPECT_TRUE(done[0].startsWith(QLatin1String("MOVIES DONE path=SQL src=2 shown=2"))) << done[0].toStdString();

    selectRow(hostile);
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Golf (2022)")}));
    EXPECT_TRUE(moviesLines().last().startsWith(QLatin1String("MOVIES DONE path=SQL src=1 shown=1")));
    // The store still holds every film.
    const QString hash = *index->currentHash();
    EXPECT_EQ(wait(sql->pageAll({hash}, {})).size(), 7);
}

TEST_F(MoviesScreenTest, TheLastTwelvePlainRowsAreKeptUntilParentalControlChanges)
{
    QList<Film> films;
    for (int g = 0; g < 13; ++g)
        films << Film{QStringLiteral("CINE Grupo %1").arg(g), QStringLiteral("Película %1 (2020)").arg(g)};
    loadPlaylist(filmsPlaylist(films), ContentSection::movies);
    mount(QStringLiteral("CINE Grupo 0"));
    settle();
    for (int g = 1; g < 13; ++g) {
        selectRow(QStringLiteral("CINE Grupo %1").arg(g));
        settle();
    }
    EXPECT_EQ(panel->cachedRowKeys().size(), 12);
    EXPECT_FALSE(panel->cachedRowKeys().contains(QStringLiteral("CINE Grupo 0")));

    // A kept row again: from the cache at once, focus on the first film.
    selectRow(QStringLiteral("CINE Grupo 1"));
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Película 1 (2020)")}));
    ASSERT_EQ(moviesLines().size(), 2);
    EXPECT_EQ(moviesLines()[1], QStringLiteral("MOVIES CACHE key=\"CINE Grupo 1\" n=1"));
    EXPECT_EQ(panel->focusedIndex(), 0);
    EXPECT_EQ(enrichment.calls.last(), QStringLiteral("fetches movie 42 n=1 Película 1 (2020)"));
    // The first was dropped: loaded again.
    selectRow(QStringLiteral("CINE Grupo 0"));
    settle();
    EXPECT_TRUE(moviesLines().last().startsWith(QLatin1String("MOVIES DONE path=SQL src=1 shown=1")));

    // A parental change empties the cache.
    wait(parental->addCustomKeyword(QStringLiteral("nada")));
    settle();
    EXPECT_TRUE(panel->cachedRowKeys().size() <= 1) << panel->cachedRowKeys().join(',').toStdString();
    EXPECT_FALSE(panel->cachedRowKeys().contains(QStringLiteral("CINE Grupo 1")));

    // Quick moves: A, B, C within 220 ms load only C.
    LogCapture::clear();
    panel->setGroupKey(QStringLiteral("CINE Grupo 3"));
    clock->advance(100);
    panel->setGroupKey(QStringLiteral("CINE Grupo 4"));
    clock->advance(100);
    panel->setGroupKey(QStringLiteral("CINE Grupo 5"));
    clock->advance(220);
    EXPECT_EQ(settle(), (QStringList{QStringLiteral("Película 5 (2020)")}));
    const QStringList starts = moviesLines().filter(QStringLiteral(" START "));
    EXPECT_EQ(starts, (QStringList{QStringLiteral("MOVIES START group=\"CINE Grupo 5\"")}));
}

TEST_F(MoviesScreenTest, KeysMoveTheFocusOpenTheDetailPageAndFollowTheEnrichment)
{
    QList<Film> films;
    for (int i = 0; i < 10; ++i)
        films << Film{QStringLiteral("CINE Acción"), QStringLiteral("Film %1 (%2)").arg(i).arg(2010 + i)};
    loadPlaylist(filmsPlaylist(films), ContentSection::movies);
    enrichment.calls.clear();
    mount(QStringLiteral("CINE Acción"));
    settle();
    // A new list: the queue cleared, then the first 42 warmed and queued, the first at once.
    // (A notification of the index during the first load may fold one more load into it,
    // which the kept row answers.)
    EXPECT_EQ(enrichment.calls.mid(0, 4), (QStringList{QStringLiteral("clearQueue"), QStringLiteral("warm 42 n=10 Film 9 (2019)"),
                                             QStringLiteral("fetches movie 42 n=10 Film 9 (2019)"),
                                             QStringLiteral("fetch movie! Film 9 (2019)")}));

    // Moves over 10 films in 7 columns, with the past-end moves.
    struct Step {
        int key;
        int focused;
        TvNavLayer layer;
    };
    const QList<Step> steps{{Qt::Key_Down, 7, TvNavLayer::body},  {Qt::Key_Down, 7, TvNavLayer::body},
                            {Qt::Key_Right, 8, TvNavLayer::body}, {Qt::Key_Right, 9, TvNavLayer::body},
                            {Qt::Key_Right, 9, TvNavLayer::body}, {Qt::Key_Up, 2, TvNavLayer::body},
                            {Qt::Key_Left, 1, TvNavLayer::body},  {Qt::Key_Left, 0, TvNavLayer::body},
                            {Qt::Key_Left, 0, TvNavLayer::list}};
    for (const Step &step : steps) {
        if (nav->layer() != TvNavLayer::body)
            nav->goToSectionBody(kMoviesSection, 0);
        EXPECT_TRUE(key(step.key, true));
        EXPECT_EQ(panel->focusedIndex(), step.focused);
        EXPECT_EQ(nav->layer(), step.layer);
    }
    // A focus move: the focused film at once, 35 from its row's start, posters prewarmed.
    nav->goToSectionBody(kMoviesSection, 0);
    enrichment.calls.clear();
    prewarmed.clear();
    key(Qt::Key_Down);
    EXPECT_EQ(enrichment.calls, (QStringList{QStringLiteral("fetch movie! Film 2 (2012)"),
                                             QStringLiteral("fetches movie 35 n=3 Film 2 (2012)")}));
    EXPECT_EQ(prewarmed.size(), 3) << "the entries' own images";

    // OK opens the detail page of the focused film; the screen asks for the focus back.
    QSignalSpy focus(panel.get(), &MoviesBodyPanel::focusRequested);
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Film 2 (2012)")}));
    EXPECT_TRUE(pumpUntil([&] { return focus.count() > 0; }));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_NE(nav->layer(), TvNavLayer::body) << "Back goes to the shell's handling";
}

TEST_F(MoviesScreenTest, AnEmptyRowRevealsTheShellOnLeftAndUpOnly)
{
    loadPlaylist(filmsPlaylist(sixFilms()), ContentSection::movies);
    mount(QStringLiteral("CINE Nada"));
    EXPECT_TRUE(settle().isEmpty());
    EXPECT_EQ(panel->view(), QStringLiteral("empty"));
    EXPECT_EQ(panel->emptyText(), QStringLiteral("Sin películas en \"CINE Nada\""));
    for (int k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}) {
        EXPECT_FALSE(key(k));
        EXPECT_EQ(nav->layer(), TvNavLayer::body);
    }
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    nav->goToSectionBody(kMoviesSection, 0);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
}

TEST(MoviesScroll, TargetsCentreTheFocusedRow)
{
    EXPECT_EQ(MoviesBodyPanel::scrollTargetFor(0, 400, 5000), 0);
    EXPECT_DOUBLE_EQ(MoviesBodyPanel::scrollTargetFor(14, 400, 5000), 2 * 191 + 12 + 88.5 - 200);
    EXPECT_DOUBLE_EQ(MoviesBodyPanel::scrollTargetFor(700, 400, 5000), 5000);
}

} // namespace
} // namespace tesk::testing
