// The detail page and its launcher over the real index, user lists, watch history and
// enrichment: the actions of each kind of title, playing and resuming, the seasons of
// a series, the way to the Series section, the user's list and history, the external
// opener and the loading state of titles without a record.
#include "screens_test_env.h"

#include "content/history/entry_ids.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/shell_seams.h"
#include "screens/detail/content_detail_launcher.h"
#include "screens/detail/error_notice_dialog.h"
#include "support/qt_printing.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <optional>

namespace tesk::testing {
namespace {

using std::chrono::milliseconds;

// The whole row of a film that has progress to resume, in screen order. Tests compare it as a
// list, so both a moved and a missing action fail. "Sin historial" and "Continuar" can stand side
// by side because they read different stores: the user's list of played titles and the saved watch
// positions.
const QStringList kFilmLabels{QStringLiteral("Reproducir"), QStringLiteral("Continuar"),
                              QStringLiteral("Abrir externo"), QStringLiteral("Añadir a lista"),
                              QStringLiteral("Sin historial"), QStringLiteral("Compartir")};

// Live channels with addresses of several schemes.
const QString kChannels = QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"a\" group-title=\"Noticias\",Canal Web\nhttps://cdn.example/live/u/p/1.m3u8\n"
        "#EXTINF:-1 tvg-id=\"b\" group-title=\"Noticias\",Canal Archivo\nfile:///etc/passwd\n"
        "#EXTINF:-1 tvg-id=\"c\" group-title=\"Noticias\",Canal Camara\nrtsp://cam.example/live/u/p/2\n"
        "#EXTINF:-1 tvg-id=\"d\" group-title=\"Noticias\",Canal FTP\nftp://files.example/live/u/p/3.ts\n");

// Opens detail pages through ContentDetailLauncher, as the program does, and drives them with keys
// or taps. A test loads its playlist first, opens a page, then acts on whatever page() finds on
// top of the host. One page is open at a time, and its launcher task is held in `opening`.
class DetailPageTest : public ScreensTestEnv {
protected:
    // The page holds plain pointers to the lists, history, dialogs and snack bars of the fixture,
    // so it is closed while they still exist. The base class destroys the page host as its first
    // step.
    void TearDown() override
    {
        // A test may have closed its page already, or left another kind of page on top; both give
        // null here and skip the close.
        if (SearchDetailPanel *open = page())
            open->close();
        // Closing resumes the launcher's coroutine through queued work, which has to run before
        // the base class takes the services down.
        settle();
        ScreensTestEnv::TearDown();
    }

    // Looked up afresh on each call instead of being stored, since pages come and go within a
    // test. The cast gives null while a page of another class, such as StandInPlayerPage, covers
    // the detail page.
    SearchDetailPanel *page() const { return qobject_cast<SearchDetailPanel *>(pages->top()); }

    // Opens the page without a navigation controller: a series entry opened this way shows its
    // seasons on the page itself.
    SearchDetailPanel &openEntry(const M3UEntry &entry)
    {
        // The launcher's task lasts as long as the page, so it is kept in a member instead of
        // being waited for here. The page is expected on top as soon as the call returns, before
        // any event is processed.
        opening.emplace(ContentDetailLauncher::openEntry(pages.get(), entry, detailServices()));
        EXPECT_NE(page(), nullptr);
        return *page();
    }
    // Opens the page with a controller, so its first action is "Ver serie", which leaves the page
    // and moves that controller to the Series section. The controller has to outlive the page.
    SearchDetailPanel &openSeries(const SeriesGroup &series, TvNavController *controller)
    {
        opening.emplace(ContentDetailLauncher::openSeries(pages.get(), controller, series, {}, detailServices()));
        EXPECT_NE(page(), nullptr);
        return *page();
    }

    // Takes the first entry whose name matches exactly, case included. The ASSERT macros need a
    // function returning void, so a missing name is recorded with ADD_FAILURE and an empty entry
    // lets the test run on to its end.
    M3UEntry entryNamed(const M3UEntryList &list, const QString &name) const
    {
        for (const M3UEntry &entry : list)
            if (entry.name == name)
                return entry;
        ADD_FAILURE() << "no entry " << name.toStdString();
        return {};
    }
    M3UEntry film(const QString &name) const { return entryNamed(index->index().movies, name); }
    M3UEntry channel(const QString &name) const { return entryNamed(index->index().live, name); }
    // The key is the title in lower case, such as "mar adentro" for "Mar Adentro". The series map
    // is made ready by loadPlaylist only when the series section is among those asked for. The
    // result is a copy, so a test can change its group without touching the index.
    SeriesGroup series(const QString &key) const
    {
        const SeriesGroup *found = index->index().seriesMap->find(key);
        EXPECT_NE(found, nullptr) << key.toStdString();
        return found ? *found : SeriesGroup();
    }

    // Read again from the page on each call, because actions appear, vanish and change label as
    // history and progress change. The detail page must be on top.
    QStringList labels() const
    {
        QStringList out;
        for (const DetailAction &action : page()->actions())
            out << action.label;
        return out;
    }
    // Moves the focus to the action labelled `label` and runs it.
    void run(const QString &label)
    {
        // The position is worked out from the current row, so callers need not know how many
        // actions stand before the one they want. A failed assertion here ends this helper, not
        // the calling test.
        const int target = int(labels().indexOf(label));
        ASSERT_GE(target, 0) << label.toStdString() << " not among " << labels().join(u',').toStdString();
        // Steps are counted with the shown focus, which is clamped to the row, and not with the
        // raw index, which may lie past its end. One of the two loops at most has anything to do:
        // from 0 to "Compartir" at 5 in the film row, the second sends five Rights.
        while (page()->shownFocusedAction() > target)
            ASSERT_TRUE(page()->handleKey(key(Qt::Key_Left)));
        while (page()->shownFocusedAction() < target)
            ASSERT_TRUE(page()->handleKey(key(Qt::Key_Right)));
        // Return starts the action, but its outcome may come later through queued work. Callers
        // wait with driveUntil unless the result is meant to be immediate.
        ASSERT_TRUE(page()->handleKey(key(Qt::Key_Return)));
    }

    // Writes a watch position as the player would leave it, for example 30 of 60 seconds as 30000
    // of 60000 ms. It touches the watch history alone, so the "Sin historial" label, which follows
    // the user's lists, does not change.
    void saveProgress(const M3UEntry &entry, int positionSeconds, int durationSeconds)
    {
        WatchHistoryEntry saved;
        // The page finds the position again under this id, so it has to be derived from the same
        // entry the page is opened with.
        saved.entryId = entryIdForM3UEntry(entry);
        saved.title = entry.name;
        saved.type = QStringLiteral("movie");
        saved.position = milliseconds(positionSeconds * 1000);
        saved.duration = milliseconds(durationSeconds * 1000);
        // Both times come from the test's virtual clock, so they do not depend on the time of the
        // run.
        saved.watchedAt = clock->now();
        saved.lastResumedAt = clock->now();
        // Waits for the write to finish; a page opened right after it would otherwise race with
        // the save.
        wait(history->save(saved));
    }

    // Empty until the first page is opened. Each opening replaces the task of the one before,
    // which is why tests close a page before they open the next.
    std::optional<QCoro::Task<>> opening;
};

// Resuming and starting over both hand the player an explicit position, so the difference lies in
// its value: 30000 ms against 0.
TEST_F(DetailPageTest, AFilmHalfWatchedResumesFromItsPositionAndPlaysFromTheStartOnRequest)
{
    loadPlaylist(searchFixture(), {ContentSection::movies});
    const M3UEntry matrix = film(QStringLiteral("Matrix"));
    // Saved before the page opens, because the page reads the position on opening.
    saveProgress(matrix, 30, 60);

    openEntry(matrix);
    // The position is read asynchronously, and "Continuar" can join the row only after that.
    // Comparing the labels earlier would depend on timing.
    ASSERT_TRUE(driveUntil([&] { return page()->isResumeLoaded(); }));
    EXPECT_EQ(labels(), kFilmLabels);

    run(QStringLiteral("Continuar"));
    ASSERT_TRUE(driveUntil([&] { return played.size() == 1; }));
    EXPECT_EQ(played[0].source.url, matrix.url);
    EXPECT_TRUE(played[0].source.hasStartPosition);
    EXPECT_EQ(played[0].source.startPosition, milliseconds(30'000));
    EXPECT_TRUE(played[0].queue.isEmpty());

    run(QStringLiteral("Reproducir"));
    // Checked without waiting: "Reproducir" hands its source over within the key press, while
    // "Continuar" above is waited for.
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[1].source.hasStartPosition) << "the player ignores the saved position";
    // Zero with hasStartPosition set means "start at the beginning". Without the flag, zero would
    // look the same as no position given.
    EXPECT_EQ(played[1].source.startPosition, milliseconds(0));
    // Playing also enters the film in the user's history, under its content id and not its
    // address. That write finishes later, hence the wait.
    ASSERT_TRUE(driveUntil([&] { return lists->isInHistory(TmdbEnrichmentService::contentIdFor(matrix)); }));
    EXPECT_EQ(lists->history().first(), QStringLiteral("matrix_0"));
    // The first page must be gone before the film is opened again, so that the second one reads
    // the new position.
    page()->close();
    settle();

    // Watched to 95 %: nothing to resume.
    saveProgress(matrix, 57, 60);
    openEntry(matrix);
    ASSERT_TRUE(driveUntil([&] { return page()->isResumeLoaded(); }));
    EXPECT_FALSE(labels().contains(QStringLiteral("Continuar")));
    EXPECT_EQ(labels().first(), QStringLiteral("Reproducir"));
}

// A page that stands for the player: it covers the detail page until it is popped.
class StandInPlayerPage final : public PageController {
public:
    // An empty address, as the page is pushed for its place on the stack and has nothing to draw.
    QUrl view() const override { return {}; }
    // Reports each key as handled without acting on it; the test ends the page itself with
    // pages->pop.
    bool handleKey(const KeyInput &) override { return true; }
};

// The film's page offers "Continuar" once the player has gone, whether the player's save
// lands while it still covers the page or, as the real player's close does, after the
// page is back on top.
TEST_F(DetailPageTest, BackOnTopAfterThePlayerTheFilmsPageOffersToContinue)
{
    loadPlaylist(searchFixture(), {ContentSection::movies});
    // Runs the same road twice, with a different film each time. A position saved for Matrix in
    // the first pass would put "Continuar" on its page from the start and break the second pass's
    // opening check.
    for (const bool saveAfterPop : {false, true}) {
        SCOPED_TRACE(saveAfterPop ? "saved after the pop" : "saved while covered");
        const M3UEntry watched = film(saveAfterPop ? QStringLiteral("Emma") : QStringLiteral("Matrix"));
        played.clear();
        // Lives for one pass, and the play callback below refers to it. The detail page that holds
        // the callback is therefore closed and settled before the pass ends.
        StandInPlayerPage player;
        SearchDetailServices services = detailServices();
        services.play = [this, &player](PlayableSource source, QList<PlayableSource> queue, int at) {
            played << PlayerOpening{std::move(source), std::move(queue), at};
            // Returns the task of the pushed page where detailServices returns one that is already
            // finished, so the detail page really stays covered until the pop.
            return pushPage(pages.get(), &player);
        };
        opening.emplace(ContentDetailLauncher::openEntry(pages.get(), watched, services));
        ASSERT_TRUE(driveUntil([&] { return page() && page()->isResumeLoaded(); }));
        EXPECT_FALSE(labels().contains(QStringLiteral("Continuar")));

        run(QStringLiteral("Reproducir"));
        ASSERT_EQ(pages->top(), &player);
        // page() is null while the player is on top, so the detail page is taken from the bottom
        // of the stack.
        SearchDetailPanel *below = qobject_cast<SearchDetailPanel *>(pages->pageObjects().first());
        ASSERT_NE(below, nullptr);
        // Watched to half; the player closes.
        if (!saveAfterPop) {
            saveProgress(watched, 30, 60);
            settle();
            // A save alone does not refresh a covered page; the new position is picked up once the
            // page is back on top.
            EXPECT_FALSE(below->canResume()) << "read when the page was opened";
        }
        pages->pop(&player);
        // Must be the same object as before: a page opened anew would read the position anyway and
        // prove nothing about the return.
        ASSERT_EQ(page(), below);
        if (saveAfterPop) {
            // Lets the work started by the return run first, while there is still no position to
            // find. The page then has to notice a save that arrives later, and one look on return
            // would not be enough.
            settle();
            saveProgress(watched, 30, 60);
        }
        ASSERT_TRUE(driveUntil([&] { return labels().contains(QStringLiteral("Continuar")); }));
        run(QStringLiteral("Continuar"));
        ASSERT_TRUE(driveUntil([&] { return pages->top() == &player; }));
        ASSERT_EQ(played.size(), 2);
        // The position saved during this pass reaches the player, so the page has taken up its
        // value and not just its existence.
        EXPECT_EQ(played[1].source.startPosition, milliseconds(30'000));
        pages->pop(&player);
        page()->close();
        settle();
    }
}

// Covers the row of a channel, which differs from a film's: no "Continuar", and no history action
// at all until the channel has been played, where a film shows "Sin historial".
TEST_F(DetailPageTest, ALiveChannelShowsTheHistoryActionOnceItWasPlayedAndKeepsTheFocusedIndex)
{
    loadPlaylist(kChannels, {ContentSection::live});
    openEntry(channel(QStringLiteral("Canal Web")));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Reproducir"), QStringLiteral("Abrir externo"),
                                     QStringLiteral("Añadir a lista"), QStringLiteral("Compartir")}));

    run(QStringLiteral("Reproducir"));
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played[0].source.isLive);
    // The history action appears when the write that follows playing is done. It goes in at index
    // 3 and pushes "Compartir" from 3 to 4.
    ASSERT_TRUE(driveUntil([&] { return labels().contains(QStringLiteral("Quitar historial")); }));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Reproducir"), QStringLiteral("Abrir externo"),
                                     QStringLiteral("Añadir a lista"), QStringLiteral("Quitar historial"),
                                     QStringLiteral("Compartir")}));

    // On "Compartir" (4): the history action drops out and comes back; the index is
    // only clamped, never reset.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(page()->handleKey(key(Qt::Key_Right, KeyInput::Phase::Repeat))) << "handled also at the end";
    // Focus was on "Reproducir" at 0 in a row of five, so four of the six presses move it and the
    // last two leave it on 4.
    EXPECT_EQ(page()->focusedActionIndex(), 4);
    wait(lists->removeFromHistory(page()->contentId()));
    EXPECT_EQ(labels().size(), 4);
    // The raw index stays at 4 although the row now ends at 3. Only the shown focus is clamped, to
    // min(4, 3) = 3, which is still "Compartir".
    EXPECT_EQ(page()->focusedActionIndex(), 4);
    EXPECT_EQ(page()->shownFocusedAction(), 3);
    wait(lists->addToHistory(page()->contentId()));
    // With five actions again the kept index is valid once more. Had it been lowered to 3 for
    // good, the focus would now stand on "Quitar historial".
    EXPECT_EQ(page()->shownFocusedAction(), 4);
    EXPECT_EQ(labels()[page()->shownFocusedAction()], QStringLiteral("Compartir"));
}

// Follows two separate refusals: addresses the page does not pass to the external opener, and
// addresses it does not pass to the player.
TEST_F(DetailPageTest, TheExternalOpenerGetsHttpsAddressesOnlyAndUnplayableAddressesShowTheSectionsDialog)
{
    loadPlaylist(kChannels, {ContentSection::live});
    for (const QString &name : {QStringLiteral("Canal Web"), QStringLiteral("Canal Archivo"),
                                QStringLiteral("Canal Camara")}) {
        openEntry(channel(name));
        run(QStringLiteral("Abrir externo"));
        page()->close();
        settle();
    }
    EXPECT_EQ(urlLauncher.launched(), QStringList{QStringLiteral("https://cdn.example/live/u/p/1.m3u8")});
    // The recorded calls include the canLaunch questions too, so the page must turn down file and
    // rtsp addresses itself, before it asks the opener anything.
    for (const UrlLauncherCall &call : urlLauncher.calls)
        EXPECT_TRUE(call.address.startsWith(QStringLiteral("https:"))) << call.address.toStdString();

    // "Reproducir" on an address the player refuses: the dialog of the channel's section.
    openEntry(channel(QStringLiteral("Canal FTP")));
    run(QStringLiteral("Reproducir"));
    // The refusal shows as a dialog over the page, while `pages` keeps the detail page on top.
    ASSERT_TRUE(driveUntil([&] { return dialogs.top() != nullptr; }));
    auto *notice = qobject_cast<ErrorNoticeDialogController *>(dialogs.top());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QStringLiteral("Canal sin señal en este momento"));
    EXPECT_EQ(notice->message(), QStringLiteral("Intenta más tarde o verifica tu conexión"));
    EXPECT_EQ(notice->buttonLabel(), QStringLiteral("Entendido"));
    EXPECT_TRUE(played.isEmpty());
    // A refused address leaves no trace: neither an opening of the player nor an entry in the
    // history.
    EXPECT_FALSE(lists->isInHistory(page()->contentId()));
    EXPECT_TRUE(notice->handleKey(key(Qt::Key_Return)));
    ASSERT_TRUE(driveUntil([&] { return dialogs.top() == nullptr; }));
    EXPECT_NE(page(), nullptr) << "the page stays open";

    // A film on an ftp address: the films' title.
    page()->close();
    // Built by hand because the loaded list holds live channels alone. Its section is what selects
    // the dialog's title.
    M3UEntry ftpFilm;
    ftpFilm.name = QStringLiteral("Cinta Perdida");
    ftpFilm.url = QStringLiteral("ftp://files.example/movie/1.mp4");
    ftpFilm.section = ContentSection::movies;
    openEntry(ftpFilm);
    run(QStringLiteral("Reproducir"));
    ASSERT_TRUE(driveUntil([&] { return dialogs.top() != nullptr; }));
    EXPECT_EQ(qobject_cast<ErrorNoticeDialogController *>(dialogs.top())->title(),
              QStringLiteral("Película no disponible"));
    dialogs.top()->handleKey(key(Qt::Key_Escape));
}

// Follows "Ver serie" from the page to the Series section, including the fallback when the series'
// group has no row of its own.
TEST_F(DetailPageTest, ASeriesFromASectionScreenLeadsToTheSeriesSectionOnItsGroupRow)
{
    loadPlaylist(searchFixture(), {ContentSection::series});
    const SeriesGroup mar = series(QStringLiteral("mar adentro"));

    openSeries(mar, nav.get());
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Ver serie"), QStringLiteral("Añadir a lista"),
                                     QStringLiteral("Sin historial"), QStringLiteral("Compartir")}));
    // With a controller the seasons are left to the Series section, so the page hides its own and
    // its hint drops the up and down keys.
    EXPECT_FALSE(page()->seasonsShown());
    EXPECT_EQ(page()->hint(), QStringLiteral("←→ acciones  •  OK ejecutar  •  Back volver"));
    // The id joins "series", the group and the title, the last two in lower case: "Series Drama"
    // and "Mar Adentro" give "series:series drama:mar adentro".
    EXPECT_EQ(page()->contentId(), QStringLiteral("series:series drama:mar adentro"));
    EXPECT_EQ(page()->entry().url, QString()) << "the synthetic entry has no address";

    // The media play key runs the focused action just as Return does; focus starts on "Ver serie".
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_MediaTogglePlayPause)));
    EXPECT_EQ(pages->count(), 0) << "the page was popped first";
    // The place to come back to is stored on the way out, and handleBack below relies on it.
    EXPECT_TRUE(nav->hasReturnPoint());
    EXPECT_EQ(index->state().activeSeriesKey, QStringLiteral("mar adentro"));
    EXPECT_EQ(nav->openIndex(), kSeries);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    const ListColumnRows rows = SectionListGroups::rowsFor(ContentType::series, *index);
    // Guards the lookup in the next check, since an index past the rows would read outside the
    // list.
    ASSERT_LT(nav->listIndex(), rows.size());
    EXPECT_EQ(rows[nav->listIndex()].id, QStringLiteral("Series Drama"));

    // Back returns to Search, where the page was opened.
    nav->handleBack();
    EXPECT_EQ(nav->openIndex(), kSearch);

    // A group the list column does not show: its first row that is not pinned.
    SeriesGroup elsewhere = mar;
    // Only the copy's group changes. The series itself is still known, so what is tested is the
    // search for its row.
    elsewhere.group = QStringLiteral("Grupo Ausente");
    openSeries(elsewhere, nav.get());
    page()->handleKey(key(Qt::Key_Return));
    EXPECT_EQ(nav->openIndex(), kSeries);
    // Rows 0 and 1 are the pinned ones, so the first group stands at 2.
    EXPECT_EQ(nav->listIndex(), 2) << "after \"Nuevas temporadas\" and \"Historial\"";
}

// The row's id names one group while the row stands for several, so comparing ids is not enough to
// find the series' place.
TEST_F(DetailPageTest, TheWayToTheSeriesMarksTheMergedRowThatGathersTheSeriesGroup)
{
    // Grouped by service, "SERIES HBO" and "HBO MAX LATINO" are one row, listed by the
    // first group's id; the series stands in the second.
    QString body = QStringLiteral("#EXTM3U\n");
    // One %3 serves both the episode mark and the file name: number 1 gives "S01E01" and "1.mp4".
    // The zero before it is fixed, so number has to be a single digit. The hash of the title keeps
    // the addresses of different series apart.
    const auto add = [&body](const QString &group, const QString &title, int number) {
        body += QStringLiteral("#EXTINF:-1 group-title=\"%1\",%2 S01E0%3\nhttp://127.0.0.1:9/series/%4/%3.mp4\n")
                        .arg(group, title)
                        .arg(number)
                        .arg(qHash(title));
    };
    // Netflix comes first on purpose of the check at the end: a search that missed the merged row
    // and fell back to the first group would land on Netflix, not on HBO Max.
    add(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Ciudad Oscura"), 1);
    add(QStringLiteral("SERIES HBO"), QStringLiteral("Mar Abierto"), 1);
    add(QStringLiteral("HBO MAX LATINO"), QStringLiteral("Reino Lejano"), 1);
    add(QStringLiteral("HBO MAX LATINO"), QStringLiteral("Reino Lejano"), 2);
    loadPlaylist(body, {ContentSection::series});
    // The merging depends on this mode, so it must be in force before the rows are read.
    wait(index->setGroupOrderMode(ContentType::series, SmartGroupMode::smart));
    // The list column's rows from this index's catalogue, as the program plugs them.
    ShellSeams::services().catalogSections = [this](ContentType type, bool hideAdult) {
        return std::optional<WorkerJob<SmartCatalogSectionList>>(index->catalogSectionsJob(type, hideAdult));
    };
    // The services are shared by the whole program, and the new revision tells their users that
    // they have changed.
    ShellSeams::bumpRevision();
    // Runs on each way out, a failed assertion included. The plugged callback captures this
    // fixture and would otherwise stay in the shared services after the test is gone.
    const auto unplug = qScopeGuard([] {
        ShellSeams::services().catalogSections = {};
        ShellSeams::bumpRevision();
    });
    const ListColumnRows rows = SectionListGroups::rowsFor(ContentType::series, *index);
    QStringList shown;
    for (const ListColumnRow &row : rows)
        shown << row.displayName;
    // The two pinned rows are skipped. Three groups in the list leave two rows, which confirms the
    // merge before the navigation is tested.
    ASSERT_EQ(shown.mid(2), (QStringList{QStringLiteral("Netflix"), QStringLiteral("HBO Max")}));

    openSeries(series(QStringLiteral("reino lejano")), nav.get());
    page()->handleKey(key(Qt::Key_Return));
    EXPECT_EQ(nav->openIndex(), kSeries);
    ASSERT_LT(nav->listIndex(), rows.size());
    EXPECT_EQ(rows[nav->listIndex()].displayName, QStringLiteral("HBO Max"));
}

// Two ways in which the road ends short: a menu with no Series section to go to, and a Series
// section whose list column is empty.
TEST_F(DetailPageTest, WithoutASeriesSectionOrWithoutRowsTheWayToTheSeriesStopsEarly)
{
    loadPlaylist(kChannels, {ContentSection::live});
    SeriesGroup lone;
    lone.title = QStringLiteral("Serie Suelta");
    lone.group = QStringLiteral("Series Varias");

    // No Series section in the menu: the page closes, the point and the series are kept.
    TvNavController noSeries(kSearch, 2, [](int i) { return i == kSearch ? ContentType::search : ContentType::home; });
    // The menu holds home and search only, so no index maps to the series type.
    noSeries.configureMenu({kHome}, std::nullopt, std::nullopt, kSearch, std::nullopt);
    noSeries.goToSectionBody(kSearch, 0);
    openSeries(lone, &noSeries);
    page()->handleKey(key(Qt::Key_Return));
    EXPECT_EQ(pages->count(), 0);
    EXPECT_TRUE(noSeries.hasReturnPoint());
    // The series is marked active even though the section cannot open. The key is its title in
    // lower case.
    EXPECT_EQ(index->state().activeSeriesKey, QStringLiteral("serie suelta"));
    EXPECT_EQ(noSeries.openIndex(), kSearch);

    // A list without series: the Series list column has no rows, row 0.
    openSeries(lone, nav.get());
    page()->handleKey(key(Qt::Key_Return));
    EXPECT_EQ(nav->openIndex(), kSeries);
    // With no rows there is not even a first group at 2 to fall back on, so the index is 0.
    EXPECT_EQ(nav->listIndex(), 0);
}

// An episode opened without a controller keeps everything on the page: up and down choose the
// season, left and right the action, and playing queues the episodes of all seasons.
TEST_F(DetailPageTest, ASeriesWithoutCallbackShowsItsSeasonsAndQueuesTheWholeSeriesAtTheEpisode)
{
    loadPlaylist(searchFixture(), {ContentSection::series});
    const SeriesGroup mar = series(QStringLiteral("mar adentro"));
    const M3UEntry episode = mar.seasons.find(2)->at(1); // S02E02, empty tvg id
    // The test depends on this: with empty ids an episode cannot be told from the others by its
    // id, which is what the queue index below checks.
    ASSERT_TRUE(episode.id.isEmpty());

    openEntry(episode);
    EXPECT_TRUE(page()->seasonsShown());
    EXPECT_EQ(page()->seasonLabels(), (QStringList{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T5")}));
    // The page starts on the season of the episode it was opened with, not on the first.
    EXPECT_EQ(page()->selectedSeason(), 2);
    EXPECT_EQ(page()->hint(), QStringLiteral("↑↓ temporada  •  ←→ acciones  •  OK  •  Back"));
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Reproducir"), QStringLiteral("Añadir a lista"),
                                     QStringLiteral("Sin historial"), QStringLiteral("Compartir")}));

    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Up)));
    EXPECT_EQ(page()->selectedSeason(), 1);
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Up))) << "handled on the first season";
    EXPECT_EQ(page()->selectedSeason(), 1);
    // Two presses lead from 1 over 2 to 5. The step goes to the next season listed, not to the
    // next number, so the gap between 2 and 5 costs nothing.
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Down, KeyInput::Phase::Repeat)));
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Down, KeyInput::Phase::Repeat)));
    EXPECT_EQ(page()->selectedSeason(), 5);
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Down))) << "handled on the last season";
    EXPECT_EQ(page()->selectedSeason(), 5);
    page()->handleKey(key(Qt::Key_Up));
    EXPECT_EQ(page()->selectedSeason(), 2);

    run(QStringLiteral("Reproducir"));
    ASSERT_EQ(played.size(), 1);
    QStringList queued;
    for (const PlayableSource &source : played[0].queue)
        queued << source.url;
    // The queue runs through the seasons in order. The episode opened, second of season 2, is 2004
    // at index 3, after both episodes of season 1 and the first of season 2.
    EXPECT_EQ(queued, (QStringList{QStringLiteral("http://127.0.0.1:9/series/u/p/2001.mp4"),
                                   QStringLiteral("http://127.0.0.1:9/series/u/p/2002.mp4"),
                                   QStringLiteral("http://127.0.0.1:9/series/u/p/2003.mp4"),
                                   QStringLiteral("http://127.0.0.1:9/series/u/p/2004.mp4"),
                                   QStringLiteral("http://127.0.0.1:9/series/u/p/2005.mp4")}));
    EXPECT_EQ(played[0].queueIndex, 3) << "the page's episode, not the first with the same empty id";
    EXPECT_EQ(played[0].source.url, QStringLiteral("http://127.0.0.1:9/series/u/p/2004.mp4"));
    EXPECT_TRUE(played[0].source.hasStartPosition);
    // The history gets the series' id and not the episode's, so one entry covers the whole series.
    ASSERT_TRUE(driveUntil([&] { return lists->isInHistory(QStringLiteral("series:series drama:mar adentro")); }));
}

// A click or tap on a chip is OK on that chip: it takes the focus and runs the action
// through the same code as the key, whatever was focused before.
TEST_F(DetailPageTest, EveryChipATapReachesRunsTheActionTheKeyRuns)
{
    loadPlaylist(searchFixture(), {ContentSection::movies});
    const M3UEntry matrix = film(QStringLiteral("Matrix"));
    saveProgress(matrix, 30, 60);
    QStringList shown;
    // Collects the texts shown, in order. The signal also comes when a bar hides, and may repeat
    // for the same bar, so hidden states and repeated texts are left out.
    QObject::connect(&snacks, &SnackBarHost::changed, [&] {
        if (snacks.isVisible() && (shown.isEmpty() || shown.last() != snacks.text()))
            shown << snacks.text();
    });
    openEntry(matrix);
    ASSERT_TRUE(driveUntil([&] { return page()->isResumeLoaded(); }));
    ASSERT_EQ(labels(), kFilmLabels);
    const auto tap = [&](const QString &label) {
        // Looked up for each tap, because the row may have changed since the last one.
        const int at = int(labels().indexOf(label));
        ASSERT_GE(at, 0) << label.toStdString();
        page()->tapAction(at);
        EXPECT_EQ(page()->focusedActionIndex(), at) << label.toStdString();
    };

    tap(QStringLiteral("Continuar"));
    ASSERT_TRUE(driveUntil([&] { return played.size() == 1; }));
    EXPECT_EQ(played[0].source.url, matrix.url);
    EXPECT_EQ(played[0].source.startPosition, milliseconds(30'000));
    tap(QStringLiteral("Reproducir"));
    // Playing from a tap is as immediate as from the key, so there is no wait here either.
    ASSERT_EQ(played.size(), 2);
    EXPECT_TRUE(played[1].source.hasStartPosition);
    EXPECT_EQ(played[1].source.startPosition, milliseconds(0));
    tap(QStringLiteral("Abrir externo"));
    EXPECT_EQ(urlLauncher.launched(), QStringList{matrix.url});
    tap(QStringLiteral("Añadir a lista"));
    ASSERT_TRUE(driveUntil([&] { return lists->isInMyList(page()->contentId()); }));
    // The history entry comes from the playing above and arrives later. Until then the chip still
    // reads "Sin historial", and the next tap would not find its label.
    ASSERT_TRUE(driveUntil([&] { return labels().contains(QStringLiteral("Quitar historial")); }));
    tap(QStringLiteral("Quitar historial"));
    ASSERT_TRUE(driveUntil([&] { return !lists->isInHistory(page()->contentId()); }));
    tap(QStringLiteral("Compartir"));
    // Three texts for six taps: playing, resuming and opening outside give no snack.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Añadido a Mi Lista"), QStringLiteral("Eliminado del historial"),
                                  QStringLiteral("Función compartir próximamente")}));

    // A tap outside the row changes nothing.
    const int focused = page()->focusedActionIndex();
    // These are the nearest positions outside the row on either side: one before the first chip
    // and one past the last.
    page()->tapAction(-1);
    page()->tapAction(int(page()->actions().size()));
    settle();
    EXPECT_EQ(page()->focusedActionIndex(), focused);
    EXPECT_EQ(played.size(), 2);
    EXPECT_EQ(shown.size(), 3);
}

// Walks one film through the list and history actions in an order that matters: "Sin historial"
// has to be tried before playing, since playing turns it into "Quitar historial".
TEST_F(DetailPageTest, TheUsersListHistoryAndShareAnswerWithSnacksAndTheListIsStored)
{
    loadPlaylist(searchFixture(), {ContentSection::movies});
    const M3UEntry emma = film(QStringLiteral("Emma"));
    QStringList shown;
    QObject::connect(&snacks, &SnackBarHost::changed, [&] {
        if (snacks.isVisible() && (shown.isEmpty() || shown.last() != snacks.text()))
            shown << snacks.text();
    });
    openEntry(emma);

    run(QStringLiteral("Añadir a lista"));
    ASSERT_TRUE(driveUntil([&] { return shown.size() == 1; }));
    EXPECT_TRUE(labels().contains(QStringLiteral("Quitar de lista")));
    // The preferences may still be waiting to be written, so they are flushed before the file is
    // read from disk.
    wait(prefs->flush());
    {
        QFile file(prefs.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json stored = Json::parse(file.readAll().toStdString());
        ASSERT_TRUE(stored.contains("tesk.user.my_list"));
        // What is stored is the content id, the same form the history uses, and not the name or
        // the address.
        EXPECT_EQ(stored["tesk.user.my_list"], Json::array({"emma_0"}));
    }
    run(QStringLiteral("Quitar de lista"));
    ASSERT_TRUE(driveUntil([&] { return shown.size() == 2; }));
    run(QStringLiteral("Sin historial"));
    ASSERT_TRUE(driveUntil([&] { return shown.size() == 3; }));
    run(QStringLiteral("Reproducir"));
    ASSERT_TRUE(driveUntil([&] { return labels().contains(QStringLiteral("Quitar historial")); }));
    run(QStringLiteral("Quitar historial"));
    ASSERT_TRUE(driveUntil([&] { return shown.size() == 4; }));
    EXPECT_FALSE(lists->isInHistory(QStringLiteral("emma_0")));
    run(QStringLiteral("Compartir"));
    // Sharing touches no store, so its snack is there without driving the event loop. That also
    // starts the two seconds measured below at a known moment.
    ASSERT_EQ(shown.size(), 5) << "at once";

    EXPECT_EQ(shown, (QStringList{QStringLiteral("Añadido a Mi Lista"), QStringLiteral("Quitado de Mi Lista"),
                                  QStringLiteral("Este título no está en tu historial"),
                                  QStringLiteral("Eliminado del historial"),
                                  QStringLiteral("Función compartir próximamente")}));
    // Virtual time makes the limit exact: still visible at 1999 ms, gone at 2000.
    clock->advance(1999);
    EXPECT_TRUE(snacks.isVisible());
    clock->advance(1);
    EXPECT_FALSE(snacks.isVisible()) << "two seconds";

    // Back closes the page from any action.
    EXPECT_TRUE(page()->handleKey(key(Qt::Key_Escape)));
    EXPECT_EQ(pages->count(), 0);
}

// The loading state of a title whose record does not come: without a key, with the
// switch off, and after a passing failure (TMDB answering 503), the title shows.
TEST_F(DetailPageTest, ATitleWithoutARecordLeavesTheSpinnerForItsOwnTitle)
{
    loadPlaylist(searchFixture(), {ContentSection::movies});
    const M3UEntry lamar = film(QStringLiteral("Lamar"));

    // SetUp clears the user token, so this first opening is the case without a key.
    openEntry(lamar);
    EXPECT_FALSE(page()->isLoading()) << "no key: nothing to wait for";
    EXPECT_EQ(page()->title(), QStringLiteral("Lamar"));
    page()->close();

    // A token is needed from here on; without it the page would not wait at all, and the switch
    // would not be what is tested.
    TmdbClient::setUserToken(QStringLiteral("token-for-tests"));
    enrichment->setNetworkEnabled(false);
    openEntry(lamar);
    ASSERT_TRUE(driveUntil([&] { return !page()->isLoading(); }));
    // Counts what reached the loopback server standing in for TMDB, so the switch is shown to stop
    // requests and not just to hide their results.
    EXPECT_EQ(tmdb.requestCount(), 0);
    page()->close();

    enrichment->setNetworkEnabled(true);
    tmdb.on("GET", QStringLiteral("/3/search/movie"), Reply::statusOnly(503));
    openEntry(lamar);
    // Checked before any event is processed, while the answer cannot have arrived yet.
    EXPECT_TRUE(page()->isLoading()) << "while TMDB is asked";
    ASSERT_TRUE(driveUntil([&] { return !page()->isLoading(); }));
    // At least one, so that the service is free to try again on its own.
    EXPECT_GE(tmdb.requestsTo(QStringLiteral("/3/search/movie")).size(), 1);
    EXPECT_EQ(page()->title(), QStringLiteral("Lamar"));
    // Still pending means the title can be asked for again, which the last part of this test
    // relies on.
    EXPECT_TRUE(enrichment->isPending(TmdbEnrichmentService::contentIdFor(lamar))) << "a passing failure marks nothing";
    page()->close();

    // A record that arrives (asked again once the short wait after a passing failure
    // is over): its title and facts, no runtime for a series.
    clock->advance(5'000);
    // Takes the place of the 503 answer on the same path. The search yields id 77, and the record
    // is then fetched from the path with that id.
    tmdb.on("GET", QStringLiteral("/3/search/movie"),
            Reply::json(R"({"results":[{"id":77,"title":"Lamar"}]})"));
    tmdb.on("GET", QStringLiteral("/3/movie/77"),
            Reply::json(R"({"id":77,"title":"Lamar, la película","runtime":135,"vote_average":7.26,)"
                        R"("release_date":"2019-05-01","overview":"Una historia.","genres":[{"name":"Drama"},)"
                        R"({"name":"Crimen"},{"name":"Misterio"},{"name":"Suspense"}]})"));
    openEntry(lamar);
    ASSERT_TRUE(driveUntil([&] { return page()->metadata().has_value(); }));
    EXPECT_FALSE(page()->isLoading());
    EXPECT_EQ(page()->title(), QStringLiteral("Lamar, la película"));
    // Each fact is derived: 7.26 is rounded to 7.3, the year is cut from the release date, and 135
    // minutes are 2 × 60 + 15.
    EXPECT_EQ(page()->facts(), (QStringList{QStringLiteral("★ 7.3"), QStringLiteral("2019"), QStringLiteral("2h 15m")}));
    // The record names four genres and the page keeps the first three.
    EXPECT_EQ(page()->genres(), (QStringList{QStringLiteral("Drama"), QStringLiteral("Crimen"), QStringLiteral("Misterio")}));
    EXPECT_EQ(page()->overview(), QStringLiteral("Una historia."));
}

TEST(DetailPageTexts, RuntimeIsHoursAndMinutesOrMinutesAlone)
{
    EXPECT_EQ(SearchDetailPanel::runtimeText(135), QStringLiteral("2h 15m"));
    EXPECT_EQ(SearchDetailPanel::runtimeText(45), QStringLiteral("45m"));
    // A full hour keeps its "0m", while a runtime below an hour drops the hours altogether.
    EXPECT_EQ(SearchDetailPanel::runtimeText(60), QStringLiteral("1h 0m"));
}

// Tests the launcher's two helpers directly, without opening a page: finding the group of an
// episode, and making the entry that stands for a whole series.
TEST_F(DetailPageTest, TheLauncherFindsSeriesByTheirKeyAndBuildsTheSyntheticEntry)
{
    loadPlaylist(searchFixture(), {ContentSection::series, ContentSection::movies});
    const SeriesGroup mar = series(QStringLiteral("mar adentro"));

    M3UEntry spaced = mar.seasons.find(1)->first();
    // Outer spaces and capitals must not matter: this title comes down to the key "mar adentro".
    spaced.seriesTitle = QStringLiteral("  MAR Adentro ");
    ASSERT_TRUE(ContentDetailLauncher::seriesGroupForEntry(spaced, index.get()).has_value());
    EXPECT_EQ(ContentDetailLauncher::seriesGroupForEntry(spaced, index.get())->title, mar.title);
    M3UEntry byName = spaced;
    // Without a series title the entry's name is used for the key instead.
    byName.seriesTitle.reset();
    byName.name = QStringLiteral("Mar Adentro");
    EXPECT_TRUE(ContentDetailLauncher::seriesGroupForEntry(byName, index.get()).has_value());

    // The same title outside the series section finds nothing.
    for (ContentSection section : {ContentSection::movies, ContentSection::live, ContentSection::radio}) {
        // Differs from the entry found just above in its section alone, so the section must be
        // what rules it out.
        M3UEntry other = byName;
        other.section = section;
        EXPECT_FALSE(ContentDetailLauncher::seriesGroupForEntry(other, index.get()).has_value());
    }

    // The entry carries the title, group and logo needed to look up and show the series. The empty
    // id and address, the index -1 and the absent season set it apart from an episode read from
    // the list.
    const M3UEntry synthetic = ContentDetailLauncher::seriesMetadataEntry(mar);
    EXPECT_EQ(synthetic.id, QString());
    EXPECT_EQ(synthetic.url, QString());
    EXPECT_EQ(synthetic.index, -1);
    EXPECT_EQ(synthetic.name, QStringLiteral("Mar Adentro"));
    EXPECT_EQ(synthetic.seriesTitle, QStringLiteral("Mar Adentro"));
    EXPECT_EQ(synthetic.group, QStringLiteral("Series Drama"));
    EXPECT_EQ(synthetic.logo, QStringLiteral("http://127.0.0.1:9/logos/mar.png"));
    EXPECT_EQ(synthetic.section, ContentSection::series);
    EXPECT_FALSE(synthetic.season.has_value());
}

} // namespace
} // namespace tesk::testing
