// The search screen over the real index, enrichment and parental control: when a search
// starts, the status line while the passes report, typing and browsing with the remote,
// opening results, the saved search across a trip to the Series section, the metadata
// asked for the results, the touch layout and parental blocks.
#include "screens/detail/screens_test_env.h"

#include "shell/device/device_profile.h"
#include "shell/navigation/search_nav_state.h"
#include "screens/search/search_body_panel.h"
#include "support/qt_printing.h"


namespace tesk::testing {
namespace {

// Opens the passes one at a time for a gated loader.
struct PassGate {
    // A running total, not a step: allow(2) lets the first two loader calls finish, and a later
    // allow(3) releases one more.
    int allowed = 0;
    // Counts gated loader calls for the life of the fixture. Nothing resets it between searches,
    // so a second gated search would go on from the number the first reached.
    int asked = 0;
    void allow(int passes) { allowed = passes; }
};

// Writes count playlist entries numbered from 1, without the #EXTM3U header that the callers put
// in front. The two-argument arg fills %1 and %2 together, and the single ones then fill the
// lowest marker left in turn: number, path, number, kind. With ".mp4", "Cine Estrenos", "Zeta
// Cinta" and "movie", the first entry is "Zeta Cinta N1" at /movie/u/p/1.mp4.
QString numbered(const QString &kind, const QString &group, const QString &name, int count, const QString &path)
{
    QString body;
    for (int i = 1; i <= count; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"%1\",%2 N%3\nhttp://127.0.0.1:9/%4/u/p/%5%6\n")
                        .arg(group, name)
                        .arg(i)
                        .arg(path)
                        .arg(i)
                        .arg(kind);
    return body;
}

// Mounts the panel with services that record instead of navigating: the sections loaded and the
// entries and series opened end up in lists the tests read. Time is virtual, so the debounce
// passes when a test moves the clock. The usual order is to load a playlist, mount, type, let the
// search settle and then press keys.
class SearchScreenTest : public ScreensTestEnv {
protected:
    void SetUp() override
    {
        ScreensTestEnv::SetUp();
        // The saved search is one shared instance, so it is cleared on both sides of a test. A
        // leftover query would be restored by the next panel.
        SearchNavState::instance().clear();
        // The touch layout refuses the remote's keys, so the TV layout is fixed here. The touch
        // test changes the setting again before it mounts.
        wait(device.setSetting(DeviceProfile::Setting::Tv));
    }
    void TearDown() override
    {
        // The panel goes first because its services hold bare pointers to objects of the fixture,
        // which must still exist. Clearing the saved search after it also removes whatever the
        // panel left there.
        panel.reset();
        SearchNavState::instance().clear();
        ScreensTestEnv::TearDown();
    }

    // A gated panel waits at the gate on each section load, and started = false leaves start() to
    // the test. Assigning to panel builds the new one before the old one is destroyed, so a test
    // that mounts twice resets panel first.
    SearchBodyPanel &mount(bool gated = false, bool started = true)
    {
        SearchBodyServices services;
        services.index = index.get();
        services.enrichment = enrichment.get();
        services.parental = parental.get();
        services.device = &device;
        services.loadSection = [this, gated](ContentSection section) { return load(section, gated); };
        services.openEntry = [this](M3UEntry entry) { openedEntries << entry; };
        services.openSeries = [this](SeriesGroup series, TvNavController *controller) {
            openedSeries << series;
            // The panel has to pass on the same controller it was given through setNav.
            EXPECT_EQ(controller, nav.get());
        };
        panel = std::make_unique<SearchBodyPanel>(std::move(services));
        panel->setNav(nav.get());
        if (started)
            panel->start();
        settle();
        return *panel;
    }
    QCoro::Task<PlaylistIndex> load(ContentSection section, bool gated)
    {
        // Noted before the wait, so loads counts the passes asked for, not the passes finished.
        loads << section;
        if (gated) {
            // Each call takes the next number and waits until allowed exceeds it: after allow(2),
            // calls 0 and 1 go on while call 2 keeps polling.
            const int pass = gate.asked++;
            // Polled on virtual time, which the test moves on.
            while (gate.allowed <= pass)
                co_await Clock::instance().sleepMs(10);
        }
        co_return index->index();
    }

    // Sets the whole text and does not append, so typing "mar" after "ma" gives "mar".
    void type(const QString &text) { panel->keyboard()->setText(text); }
    // Sends a single phase of a key and returns whether the panel handled it. No release follows a
    // press by itself.
    bool press(int qtKey, KeyInput::Phase phase = KeyInput::Phase::Down) { return panel->handleKey(key(qtKey, phase)); }
    // From the keyboard's first key down to its function row and right to "✓", then OK.
    void pressCheckMark()
    {
        // Going back to the first key is what makes a fixed number of steps land on the same key
        // wherever the focus was.
        panel->keyboard()->resetNavigation();
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Down);
        for (int i = 0; i < 6; ++i)
            press(Qt::Key_Right);
        press(Qt::Key_Return);
    }
    // Waits out the debounce and the search.
    void searchSettles()
    {
        // From the second character on, the panel counts as searching during the debounce too, so
        // the wait below cannot end on a search that has yet to start. A failed ASSERT returns
        // from this helper alone, and the calling test goes on.
        clock->advance(SearchBodyPanel::kDebounceMs);
        ASSERT_TRUE(driveUntil([&] { return !panel->isSearching(); }));
    }
    QStringList railTitles() const
    {
        QStringList out;
        for (const SearchResultSection &section : panel->results().sections)
            out << section.title;
        return out;
    }
    // Gives an empty list when there is no such rail as well as when the rail has no entries, so
    // an isEmpty check covers both.
    QStringList namesIn(const QString &title) const
    {
        QStringList out;
        for (const SearchResultSection &section : panel->results().sections)
            if (section.title == title)
                for (const M3UEntry &entry : section.items)
                    out << entry.name;
        return out;
    }

    DeviceProfile device{nullptr};
    PassGate gate;
    // Repeats are kept. A search loads the films once, so the count of movies here is the number
    // of searches that got as far as loading.
    QList<ContentSection> loads;
    QList<M3UEntry> openedEntries;
    QList<SeriesGroup> openedSeries;
    // Declared after device, whose address its services hold, so destruction in reverse order
    // would also remove the panel first.
    std::unique_ptr<SearchBodyPanel> panel;
};

TEST_F(SearchScreenTest, ASearchStartsFourHundredMillisecondsAfterTheLastChangeOfTwoCharacters)
{
    loadPlaylist(searchFixture(), {ContentSection::movies, ContentSection::series, ContentSection::live,
                                   ContentSection::radio});
    mount();
    type(QStringLiteral("m"));
    EXPECT_FALSE(panel->isSearching());
    clock->advance(100);
    type(QStringLiteral("ma"));
    EXPECT_TRUE(panel->isSearching());
    EXPECT_EQ(panel->statusLine(), QStringLiteral("Buscando…"));
    // This makes 399 ms since "ma" but 499 ms since "m", so a wait counted from the first change
    // would already have ended.
    clock->advance(399);
    settle();
    EXPECT_TRUE(loads.isEmpty()) << "neither \"m\" nor \"ma\" searched yet";
    clock->advance(1);
    ASSERT_TRUE(driveUntil([&] { return !panel->isSearching(); }));
    EXPECT_EQ(loads.count(ContentSection::movies), 1) << "one search";
    EXPECT_EQ(panel->results().query, QStringLiteral("ma"));
    // The rails have an order of their own: channels stand first although the film pass runs
    // before theirs.
    EXPECT_EQ(railTitles(), (QStringList{QStringLiteral("Canales"), QStringLiteral("Películas"),
                                         QStringLiteral("Series"), QStringLiteral("Radio")}));
    EXPECT_EQ(namesIn(QStringLiteral("Películas")).mid(0, 4),
              (QStringList{QStringLiteral("Ma"), QStringLiteral("Matrix"), QStringLiteral("Mamma Mia"),
                           QStringLiteral("Mala <img src=\"http://127.0.0.1:9/t.png\">")}));
    EXPECT_EQ(namesIn(QStringLiteral("Series")).first(), QStringLiteral("Mar Adentro"));
    EXPECT_EQ(panel->statusLine(), QStringLiteral("%1 resultados encontrados").arg(panel->total()));
    EXPECT_EQ(SearchNavState::instance().query, QStringLiteral("ma")) << "the final result saves the position";

    // Typing on within the wait restarts it; one character clears the results.
    type(QStringLiteral("mar"));
    clock->advance(300);
    type(QStringLiteral("mara"));
    // By now 600 ms have passed since "mar" but only 300 since "mara", so the wait is still open
    // and no second search has begun.
    clock->advance(300);
    settle();
    EXPECT_EQ(loads.count(ContentSection::movies), 1);
    type(QStringLiteral("m"));
    EXPECT_FALSE(panel->isSearching());
    EXPECT_EQ(panel->total(), 0);
    EXPECT_EQ(panel->statusLine(), QString());
    // Well beyond the wait, so the pending search for "mara" would show up here had the single
    // character not dropped it.
    clock->advance(1000);
    settle();
    EXPECT_EQ(loads.count(ContentSection::movies), 1) << "one character never searches";
    type(QStringLiteral("zzz"));
    searchSettles();
    EXPECT_EQ(panel->statusLine(), QStringLiteral("Sin coincidencias para \"zzz\""));
}

// A query can be typed in the moment between the screen's making and its start (a key
// held on the way in): the start searches it at once, and the wait begun by the typing
// runs no second search, whose first passes would say "no matches" over the results.
TEST_F(SearchScreenTest, AQueryTypedBeforeTheScreenStartsIsSearchedOnce)
{
    loadPlaylist(searchFixture(), {ContentSection::movies, ContentSection::series, ContentSection::live,
                                   ContentSection::radio});
    mount(false, false);
    type(QStringLiteral("ma"));
    panel->start();
    ASSERT_TRUE(driveUntil([&] { return !panel->isSearching(); }));
    const int found = panel->total();
    // With nothing found, the "no matches" line would be correct, so the check on the recorded
    // lines needs a result to mean anything.
    ASSERT_GT(found, 0);
    QStringList lines;
    // Recording the line at every change catches one that shows briefly between passes, which a
    // look at the final state would miss.
    QObject::connect(panel.get(), &SearchBodyPanel::changed, [&] { lines << panel->statusLine(); });
    // Moves past the whole wait begun by the typing, so a timer left running would fire now and
    // start the second search.
    clock->advance(SearchBodyPanel::kDebounceMs);
    settle();
    EXPECT_EQ(loads.count(ContentSection::movies), 1) << "one search";
    EXPECT_FALSE(lines.contains(QStringLiteral("Sin coincidencias para \"ma\""))) << lines.join(u'|').toStdString();
    EXPECT_EQ(panel->statusLine(), QStringLiteral("%1 resultados encontrados").arg(found));
}

TEST_F(SearchScreenTest, TheStatusLineCountsThePassesWhileTheyReport)
{
    QString body = QStringLiteral("#EXTM3U\n");
    // These films do not match "zeta", and the channels belong to the third pass, so the first two
    // passes find nothing and the 12 results arrive with the third.
    body += numbered(QStringLiteral(".mp4"), QStringLiteral("Cine Estrenos"), QStringLiteral("Otra Cinta"), 5,
                     QStringLiteral("movie"));
    body += numbered(QStringLiteral(".ts"), QStringLiteral("Noticias"), QStringLiteral("Zeta Canal"), 12,
                     QStringLiteral("live"));
    loadPlaylist(body, {ContentSection::movies, ContentSection::live});
    mount(true);
    type(QStringLiteral("zeta"));
    clock->advance(400);
    // Lets the film and series passes through and holds the live one, which keeps the panel at 2
    // of 5 while its texts are checked.
    gate.allow(2);
    ASSERT_TRUE(driveUntil([&] { return panel->passesDone() == 2; }));
    EXPECT_EQ(panel->statusLine(), QStringLiteral("Sin coincidencias aún… (2/5)"));
    EXPECT_EQ(panel->emptyMessage(), QStringLiteral("Sin coincidencias aún… (2/5)"));
    gate.allow(3);
    ASSERT_TRUE(driveUntil([&] { return panel->passesDone() == 3; }));
    EXPECT_EQ(panel->statusLine(), QStringLiteral("12 resultados… (buscando 3/5)"));
    EXPECT_TRUE(panel->isSearching());
    // Raising the limit from 3 to 5 releases the last two passes together. They add nothing, so
    // the count stays at 12 and the line changes to its final wording.
    gate.allow(5);
    ASSERT_TRUE(driveUntil([&] { return !panel->isSearching(); }));
    EXPECT_EQ(panel->statusLine(), QStringLiteral("12 resultados encontrados"));
}

TEST_F(SearchScreenTest, TheKeyboardsCheckMarkBrowsesTheRailsWhichMoveAndClampTheirFocus)
{
    QString body = QStringLiteral("#EXTM3U\n");
    body += numbered(QStringLiteral(".ts"), QStringLiteral("Noticias"), QStringLiteral("Zeta Canal"), 30,
                     QStringLiteral("live"));
    body += numbered(QStringLiteral(".mp4"), QStringLiteral("Cine Estrenos"), QStringLiteral("Zeta Cinta"), 10,
                     QStringLiteral("movie"));
    loadPlaylist(body, {ContentSection::movies, ContentSection::live});
    mount();

    type(QStringLiteral("z"));
    pressCheckMark();
    EXPECT_FALSE(panel->isBrowsing()) << "one character stays in typing";
    type(QStringLiteral("ze"));
    searchSettles();
    // Setting the text leaves the keyboard's focus where pressCheckMark put it, so one OK is
    // enough to start browsing.
    press(Qt::Key_Return); // still on "✓"
    EXPECT_TRUE(panel->isBrowsing());
    EXPECT_EQ(panel->railIndex(), 0);
    EXPECT_EQ(panel->itemIndex(), 0);
    EXPECT_EQ(railTitles(), (QStringList{QStringLiteral("Canales"), QStringLiteral("Películas")}));

    EXPECT_TRUE(press(Qt::Key_Up)) << "handled on the first rail";
    EXPECT_EQ(panel->railIndex(), 0);
    // Repeats of a held key move the focus as single presses do. Going 25 cards along, past the
    // length of the next rail, forces the move down to clamp.
    for (int i = 0; i < 25; ++i)
        press(Qt::Key_Right, KeyInput::Phase::Repeat);
    EXPECT_EQ(panel->itemIndex(), 25);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(panel->railIndex(), 1);
    EXPECT_EQ(panel->itemIndex(), 9) << "the last card of the ten";
    EXPECT_TRUE(press(Qt::Key_Right)) << "handled on the last card";
    EXPECT_EQ(panel->itemIndex(), 9);
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(panel->railIndex(), 1);

    press(Qt::Key_Return);
    ASSERT_EQ(openedEntries.size(), 1);
    // The names count from 1 and the positions from 0, so the card at 9 is N10.
    EXPECT_EQ(openedEntries[0].name, QStringLiteral("Zeta Cinta N10"));

    // Nine steps lead from 9 to 0 and stay in browsing; it takes one more Left, on the first card,
    // to go back to typing.
    for (int i = 0; i < 9; ++i)
        press(Qt::Key_Left);
    EXPECT_TRUE(panel->isBrowsing());
    EXPECT_TRUE(press(Qt::Key_Left)) << "Left on the first card";
    EXPECT_FALSE(panel->isBrowsing());
    press(Qt::Key_Return);
    EXPECT_TRUE(panel->isBrowsing());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(panel->isBrowsing()) << "Back in browsing returns to typing";
    EXPECT_FALSE(press(Qt::Key_Return, KeyInput::Phase::Up)) << "releases are not the screen's";

    // An emptied query returns to typing and removes the rails.
    press(Qt::Key_Return);
    ASSERT_TRUE(panel->isBrowsing());
    // Emptying the text takes effect at once, without the clock being moved.
    type(QString());
    EXPECT_FALSE(panel->isBrowsing());
    EXPECT_EQ(panel->sectionModel()->count(), 0);

    // Back in typing without a return point: Home.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(nav->openIndex(), kHome);
}

TEST_F(SearchScreenTest, ResultsOpenAsEntriesOrSeriesAndTheSearchComesBackFromTheSeriesSection)
{
    loadPlaylist(searchFixture(), {ContentSection::movies, ContentSection::series, ContentSection::live,
                                   ContentSection::radio});
    mount();
    type(QStringLiteral("ma"));
    searchSettles();
    pressCheckMark();
    ASSERT_TRUE(panel->isBrowsing());
    press(Qt::Key_Down); // Películas
    press(Qt::Key_Return);
    ASSERT_EQ(openedEntries.size(), 1);
    EXPECT_EQ(openedEntries[0].name, QStringLiteral("Ma"));
    press(Qt::Key_Down); // Series
    press(Qt::Key_Return);
    ASSERT_EQ(openedSeries.size(), 1);
    EXPECT_EQ(openedSeries[0].title, QStringLiteral("Mar Adentro"));
    // The card opens the whole series with its three seasons, not the one episode the search found
    // it by.
    EXPECT_EQ(openedSeries[0].seasons.size(), 3);

    // This entry names a series that the index does not hold, so there is no group to open and
    // openResult falls back to opening the entry itself.
    M3UEntry unmapped;
    unmapped.name = QStringLiteral("Serie Fantasma");
    unmapped.seriesTitle = QStringLiteral("Serie Fantasma");
    unmapped.section = ContentSection::series;
    panel->openResult(unmapped);
    ASSERT_EQ(openedEntries.size(), 2);
    EXPECT_EQ(openedEntries[1].name, QStringLiteral("Serie Fantasma"));

    // "Ver serie": a return point, the shell leaves Search (the panel goes), Back returns.
    press(Qt::Key_Right);
    const int rail = panel->railIndex();
    const int card = panel->itemIndex();
    // A card other than 0 gives the later comparison its worth, since a new panel without a saved
    // search would start at 0.
    ASSERT_EQ(card, 1);
    // The return point has to be there before the panel goes. With it the saved search outlives
    // the panel; without it, as at the end of this test, the saved search is dropped.
    nav->pushReturnPoint();
    nav->goToSectionBody(kSeries, 0);
    panel.reset();
    nav->handleBack();
    ASSERT_EQ(nav->openIndex(), kSearch);
    // Cleared so that the count below covers the restored panel alone.
    loads.clear();
    mount();
    EXPECT_EQ(panel->query(), QStringLiteral("ma"));
    EXPECT_EQ(panel->keyboard()->text(), QStringLiteral("ma"));
    EXPECT_TRUE(panel->isBrowsing());
    EXPECT_EQ(panel->railIndex(), rail);
    EXPECT_EQ(panel->itemIndex(), card);
    // Asking for results as well as an idle panel keeps the wait from ending before the restored
    // search has delivered.
    ASSERT_TRUE(driveUntil([&] { return !panel->isSearching() && panel->total() > 0; }));
    EXPECT_EQ(loads.count(ContentSection::movies), 1) << "searched again";

    // Leaving through the menu (no return point) forgets it.
    panel.reset();
    EXPECT_FALSE(SearchNavState::instance().saved);
    mount();
    EXPECT_EQ(panel->query(), QString());
    EXPECT_FALSE(panel->isBrowsing());
}

TEST_F(SearchScreenTest, TheFinalResultAsksForEightFilmsAndEightSeriesFirstAndAtMostThirtyTwoMore)
{
    // Without a token no record can come, as the series card test at the end relies on, so one is
    // set before the panel is mounted.
    TmdbClient::setUserToken(QStringLiteral("token-for-tests"));
    QString body = QStringLiteral("#EXTM3U\n");
    // With 45 of each kind, more than the 40 a section holds, lookups for the shown results can be
    // told from lookups for everything found.
    body += numbered(QStringLiteral(".mp4"), QStringLiteral("Cine Estrenos"), QStringLiteral("Zeta Cinta"), 45,
                     QStringLiteral("movie"));
    // The number in the title makes each entry a series of its own instead of an episode of a
    // shared one.
    for (int i = 1; i <= 45; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Series\",Zeta Serie N%1 S01E01\n"
                               "http://127.0.0.1:9/series/u/p/%1.mp4\n")
                        .arg(i);
    loadPlaylist(body, {ContentSection::movies, ContentSection::series});
    mount();
    type(QStringLiteral("zeta"));
    searchSettles();
    ASSERT_EQ(namesIn(QStringLiteral("Películas")).size(), 40);
    ASSERT_EQ(namesIn(QStringLiteral("Series")).size(), 40);
    // Every title is asked once (TMDB knows none of them).
    ASSERT_TRUE(driveUntil([&] { return tmdb.requestCount() >= 80; }));
    // Eighty requests are not proof enough, as one title may be asked twice. An empty queue with
    // nothing in flight shows that no further request is on its way.
    ASSERT_TRUE(driveUntil([&] { return enrichment->queuedCount() == 0 && enrichment->inFlightCount() == 0; }));
    settle();

    // The titles in the order they were first asked (a title with a year in its name
    // is asked with and without it).
    QStringList films;
    QStringList series;
    QStringList order;
    for (const RecordedRequest &request : tmdb.requests()) {
        // The query goes through the same title builder as the result names further down, so the
        // two lists can be compared.
        const QString title = TmdbContentId::buildTmdbQuery(request.queryValue(u"query")).title;
        QStringList &kind = request.path == QLatin1String("/3/search/movie") ? films : series;
        // kind refers to one of the two lists, and comparing addresses tells which. The tags read
        // f1, f2 for films and s1, s2 for series, numbered by first request.
        const QString tag = (&kind == &films ? QStringLiteral("f") : QStringLiteral("s"));
        if (!kind.contains(title)) {
            kind << title;
            order << tag + QString::number(kind.size());
        }
    }
    EXPECT_EQ(films.size(), 40) << "8 at once and 32 more";
    EXPECT_EQ(series.size(), 40);
    // The first eight of each kind are asked before the queued ones (the ninth of a
    // kind can share the last of their batches).
    int lastAtOnce = 0;
    // Starts past the last position so that qMin takes the first queued title it meets.
    int firstQueued = int(order.size());
    for (int i = 0; i < order.size(); ++i) {
        // Dropping the letter leaves the number: f3 and s8 belong to the first requests, f10 and
        // s12 to the queued ones, and 9 to neither. An f10 asked before s8 would put firstQueued
        // below lastAtOnce and fail the test.
        if (order[i].sliced(1).toInt() <= 8)
            lastAtOnce = i;
        else if (order[i].sliced(1).toInt() >= 10)
            firstQueued = qMin(firstQueued, i);
    }
    EXPECT_LT(lastAtOnce, firstQueued) << order.join(u' ').toStdString();
    // Only the shown results are asked for.
    QStringList shownFilms;
    for (const QString &name : namesIn(QStringLiteral("Películas")))
        shownFilms << TmdbContentId::buildTmdbQuery(name).title;
    // The order of the requests need not be the order on the rail, so both lists are sorted and
    // compared as sets of titles.
    films.sort();
    shownFilms.sort();
    EXPECT_EQ(films, shownFilms);
}

TEST_F(SearchScreenTest, TheTouchLayoutListsRowsAndATapOpens)
{
    loadPlaylist(searchFixture(), {ContentSection::movies, ContentSection::series, ContentSection::live,
                                   ContentSection::radio});
    // Replaces the TV setting made in SetUp. Under Auto, the device of this test gets the touch
    // layout.
    wait(device.setSetting(DeviceProfile::Setting::Auto));
    mount();
    EXPECT_TRUE(panel->usesTouch());
    EXPECT_EQ(panel->touchMessage(), QStringLiteral("Escribe al menos 2 letras"));
    EXPECT_FALSE(press(Qt::Key_Down)) << "the touch layout has no key handler";
    // The touch field feeds the same text as the remote's keyboard, so the same wait and search
    // follow.
    panel->setTouchText(QStringLiteral("ma"));
    EXPECT_EQ(panel->keyboard()->text(), QStringLiteral("ma"));
    EXPECT_EQ(panel->touchMessage(), QStringLiteral("Buscando…"));
    searchSettles();
    EXPECT_EQ(panel->touchMessage(), QString());
    // The films are rail 1 because the channels take rail 0 for this playlist and query.
    SearchResultModel *films = panel->sectionModel()->rail(1);
    ASSERT_NE(films, nullptr);
    EXPECT_EQ(films->data(films->index(1), SearchResultModel::NameRole).toString(), QStringLiteral("Matrix"));
    EXPECT_EQ(films->data(films->index(1), SearchResultModel::GroupRole).toString(), QStringLiteral("Cine Accion"));
    EXPECT_TRUE(films->data(films->index(1), SearchResultModel::ThumbnailRole).toString().startsWith(
            QStringLiteral("image://tesk/")));
    // The arguments are the rail and the position in it. A tap opens the result directly, without
    // browsing having been entered.
    panel->tapResult(1, 1);
    ASSERT_EQ(openedEntries.size(), 1);
    EXPECT_EQ(openedEntries[0].name, QStringLiteral("Matrix"));
}

TEST_F(SearchScreenTest, GroupsParentalControlHidesAreNotFoundUntilTheSessionIsUnlocked)
{
    loadPlaylist(searchFixture(), {ContentSection::movies, ContentSection::series, ContentSection::live,
                                   ContentSection::radio});
    // The query "man" matches the names of the hidden film and series, so their absence below is
    // due to this keyword and not to the search.
    wait(parental->addCustomKeyword(QStringLiteral("bloqueado")));
    mount();
    type(QStringLiteral("man"));
    searchSettles();
    EXPECT_TRUE(namesIn(QStringLiteral("Películas")).isEmpty());
    EXPECT_TRUE(namesIn(QStringLiteral("Series")).isEmpty());

    wait(parental->unlockSession());
    // Nothing is typed again: unlocking the session is enough to make the panel repeat the search
    // for the current query.
    ASSERT_TRUE(driveUntil([&] { return !panel->isSearching() && panel->total() > 0; }));
    EXPECT_EQ(namesIn(QStringLiteral("Películas")), QStringList{QStringLiteral("Manzana Prohibida")});
    EXPECT_EQ(namesIn(QStringLiteral("Series")), QStringList{QStringLiteral("Mansion Oculta")});
}

// A series result's picture: the logo once no lookup is open (no key here), never a
// placeholder for ever.
TEST_F(SearchScreenTest, ASeriesCardShowsItsLogoWhenNoRecordCanCome)
{
    loadPlaylist(searchFixture(), {ContentSection::series});
    mount();
    type(QStringLiteral("mar ad"));
    searchSettles();
    SearchResultModel *rail = panel->sectionModel()->rail(0);
    ASSERT_NE(rail, nullptr);
    // The poster is the logo's own address, unlike the thumbnail of the touch rows, which goes
    // through an image provider.
    EXPECT_EQ(rail->data(rail->index(0), SearchResultModel::PosterRole).toString(),
              QStringLiteral("http://127.0.0.1:9/logos/mar.png"));
}

} // namespace
} // namespace tesk::testing

