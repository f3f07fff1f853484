/*
 * Fills the films grid for the selected row and handles its keys, focus, hero and image fetches.
 * doLoad is a coroutine that takes the row from the cache, reads it from the store, or filters a
 * list in a worker, and ends in install, which replaces the model and resets focus and hero with
 * it. A load takes a generation number and checks after its waits that the number is still
 * current, since a newer load or the panel's destruction may have come in between. Changes of the
 * user's lists or the parental blocks ask for a new load.
 */
#include "screens/movies/movies_body_panel.h"
#include "shell/root_playlist_index.h"

#include "platform/i18n/app_strings.h"

#include "shell/app/app_root.h"
#include "catalog/active_sources_registry.h"
#include "catalog/catalog_entry_store.h"
#include "catalog/sorting/recency_sorters.h"
#include "catalog/sorting/recent_content_picker.h"
#include "platform/debug/perf_log.h"
#include "platform/memory/release_in_worker.h"
#include "platform/memory/return_freed_memory.h"
#include "shell/navigation/card_grid.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "screens/section/blocked_groups.h"
#include "screens/vod/vod_card_fetches.h"
#include "screens/vod/vod_enrichment.h"
#include "screens/vod/vod_section_view.h"
#include "screens/detail/vod_launch.h"
#include "screens/vod/vod_rows.h"
#include "playlist/index/films_row_source.h"
#include "playlist/index/lazy_playlist_index.h"

#include <utility>

// The hero panels' views are a module of their own, which the films and series views import.
void qml_register_types_Tesk_Metadata();

namespace tesk {

namespace {

// The row of the films screen a pinned kind or a year row stands for.
FilmsRowSource::Row filmsRowOf(std::optional<PinnedKind> kind, bool yearRow)
{
    // A row with no catalog filter also comes out as providerGroup, having neither a kind nor a
    // year.
    if (!kind)
        return yearRow ? FilmsRowSource::Row::yearGroup : FilmsRowSource::Row::providerGroup;
    switch (*kind) {
    case PinnedKind::myList:
        return FilmsRowSource::Row::myList;
    case PinnedKind::history:
        return FilmsRowSource::Row::history;
    case PinnedKind::recent:
        return FilmsRowSource::Row::recent;
    // Favourites have no row of their own in the source and share otherPinned. The switch has no
    // default, so compiler warnings can point at a kind added later.
    case PinnedKind::favorites:
        break;
    }
    return FilmsRowSource::Row::otherPinned;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

MoviesBodyPanel::MoviesBodyPanel(QObject *parent) : MoviesBodyPanel(Services{}, parent) {}

// m_services has to be initialised before m_model and m_viewState, whose initialisers read it
// directly or through indexProvider(). The order of declaration in the class decides that, not the
// order written here.
MoviesBodyPanel::MoviesBodyPanel(Services services, QObject *parent)
    : VodBodyPanel(ContentSection::movies, "movies", parent),
      m_services(std::move(services)),
      m_model(m_services.enrichment ? m_services.enrichment : &VodEnrichment::service(), this),
      m_hero(this),
      m_viewState(this, indexProvider(), ContentSection::movies, QStringLiteral("movies"), [this] { requestLoad(); })
{
    // Taking the address refers to the module's registration function, so a static link keeps the
    // object that holds it. The volatile keeps the otherwise unused store from being optimised
    // away.
    [[maybe_unused]] volatile auto keepHeroViews = &qml_register_types_Tesk_Metadata;
    connect(&indexProvider(), &PlaylistIndexReader::changed, this, &MoviesBodyPanel::onIndexChanged);
    connect(&userContent(), &UserContentStateRepository::changed, this, &MoviesBodyPanel::requestLoad);
    connect(&parental(), &ParentalControlService::changed, this, &MoviesBodyPanel::onParentalChanged);
    // An arriving record touches the posters alone; a full load here would reset the focus and the
    // scroll position.
    connect(&enrichment(), &VodEnrichment::changed, this, [this] { m_model.refreshPosters(); });
}

MoviesBodyPanel::~MoviesBodyPanel()
{
    // Set before cancelPending, so that a refreshView reached during the teardown emits nothing.
    m_disposed = true;
    enrichment().cancelPending();
}

// A service passed in wins over the process-wide one. The accessors below follow the same rule and
// decide at the time of the call.
PlaylistIndexReader &MoviesBodyPanel::indexProvider() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}
CatalogEntryStore &MoviesBodyPanel::catalogSql() const
{
    return m_services.catalogSql ? *m_services.catalogSql : CatalogEntryStore::instance();
}
ActiveSourcesRegistry &MoviesBodyPanel::activeSources() const
{
    return m_services.activeSources ? *m_services.activeSources : ActiveSourcesRegistry::instance();
}
UserContentStateRepository &MoviesBodyPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}
ParentalControlService &MoviesBodyPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}
VodEnrichment &MoviesBodyPanel::enrichment() const
{
    return m_services.enrichment ? *m_services.enrichment : VodEnrichment::service();
}

QCoro::Task<> MoviesBodyPanel::loadMovies()
{
    return m_loadGuard.request();
}

void MoviesBodyPanel::onParentalChanged()
{
    // The kept rows were filtered under the old blocks and their key holds just the label, so
    // without this a newly blocked group would still be shown from the cache.
    m_rowCache.clear();
    requestLoad();
}

QCoro::Task<> MoviesBodyPanel::doLoad()
{
    // Tells after a suspension whether the panel still exists.
    QPointer<MoviesBodyPanel> self(this);
    PlaylistIndexReader &index = indexProvider();
    if (!m_started)
        co_return;
    if (!index.isSectionReady(ContentSection::movies)) {
        m_sectionShown = false;
        refreshView();
        co_return;
    }
    // A new token makes the loads before this one stale.
    const Generation::Token generation = m_generation.next();
    // self is tested first: the other two tests read members, which are gone once the panel is.
    const auto stale = [&] { return !self || m_disposed || !m_generation.isCurrent(generation); };
    m_stopwatch.start();
    perf(QStringLiteral(" START group=") + quoted(m_row.label().value_or(QString())));
    m_loadCacheGeneration = index.cacheGeneration();
    m_sectionShown = true;

    const std::optional<QString> filter = PinnedSectionGroups::catalogFilterGroup(m_row.label());
    std::optional<QSet<QString>> groupTitles;
    std::optional<PinnedKind> kind;
    // Without a filter both stay unset, and the row stands for the whole section.
    if (filter) {
        groupTitles = index.rawGroupTitlesFor(ContentType::movies, *filter);
        kind = PinnedSectionGroups::kindOf(ContentType::movies, *filter);
    }
    const bool recent = kind == PinnedKind::recent;
    // Has to come before the lookup, so that the cache knows the index's current generation when
    // it is asked for a row.
    m_rowCache.followGeneration(index.cacheGeneration());
    // Pinned rows get no key, because their films depend on the user's lists or on recency and not
    // on the label alone. The row without a label is kept under its own sign.
    const std::optional<QString> cacheKey =
            kind ? std::nullopt : std::optional<QString>(m_row.label().value_or(QStringLiteral("∅")));
    if (const std::optional<CachedRow> row = cacheKey ? m_rowCache.find(*cacheKey) : std::nullopt) {
        // A load that went stale returns without clearing this flag, so the load that replaced it
        // has to. Nothing has suspended up to here, so no stale check is needed.
        m_loading = false;
        install(row->entries, row->visible);
        emit jumpToTop();
        enrichment().enqueueFetches(firstCards(), true, kFirstFetches);
        perf(QStringLiteral(" CACHE key=") + quoted(*cacheKey) + QStringLiteral(" n=") + QString::number(m_model.count()));
        co_return;
    }
    m_loading = true;
    // Shown before the first suspension, so the loading state is up while the store is opened and
    // read.
    refreshView();

    QCoro::Task<FilmsRowSource> opening =
            FilmsRowSource::open(&catalogSql(), FilmsRowSource::activeHashes(activeSources(), index));
    const FilmsRowSource source = co_await std::move(opening);
    if (stale())
        co_return;
    const FilmsRowSource::Row rowKind = filmsRowOf(kind, filter && isFilmsYearRow(*filter));
    const bool fromStore = source.readsFromStore(rowKind, groupTitles);

    // Of the rows the store can serve, a provider group is read right here, while my list, history
    // and recent have their own branches below that return early. The rest is filtered from the
    // index's films in memory.
    const bool readGroupFromStore = fromStore && rowKind == FilmsRowSource::Row::providerGroup;
    M3UEntryList entries;
    if (readGroupFromStore) {
        QCoro::Task<M3UEntryList> reading = source.groupFilms(*groupTitles);
        entries = co_await std::move(reading);
        if (stale())
            co_return;
    } else {
        entries = index.index().movies;
    }
    // The store's pinned and recent rows may hold films of other active lists: their
    // groups are asked one by one (a few hundred at most).
    ParentalControlService &control = parental();
    const auto include = [&control](const M3UEntry &entry) { return !control.isGroupBlocked(entry.group); };

    QStringList myList;
    QStringList history;
    // Only the rows built on the user's lists wait for them; the others go on without this
    // suspension.
    if (kind && !recent) {
        UserContentStateRepository &lists = userContent();
        co_await lists.load();
        if (stale())
            co_return;
        myList = lists.myList();
        history = lists.history();
    }

    if (fromStore && (rowKind == FilmsRowSource::Row::myList || rowKind == FilmsRowSource::Row::history)) {
        const QStringList ids = rowKind == FilmsRowSource::Row::history ? history : myList;
        QCoro::Task<OrderedMap<QString, M3UEntry>> reading = source.filmsByContentIds(ids);
        const OrderedMap<QString, M3UEntry> byId = co_await std::move(reading);
        if (stale())
            co_return;
        M3UEntryList found;
        // The films come back keyed by id, so walking the ids keeps the order of the user's list.
        // Ids without a film and films of blocked groups drop out: for a, b, c with b missing, the
        // row is a, c.
        for (const QString &id : ids)
            if (const M3UEntry *entry = byId.find(id); entry && include(*entry))
                found << *entry;
        perf(QStringLiteral(" DONE path=SQL-pinned n=") + QString::number(found.size()) + QStringLiteral(" in ")
             + QString::number(m_stopwatch.elapsed()) + QStringLiteral("ms"));
        // The films are already filtered and in order, so the positions simply count up: three
        // films give 0, 1, 2.
        QList<int> all;
        for (int i = 0; i < found.size(); ++i)
            all << i;
        m_loading = false;
        install(found, all);
        emit jumpToTop();
        if (!all.isEmpty())
            requestFirstFetches();
        co_return;
    }
    if (fromStore && rowKind == FilmsRowSource::Row::recent) {
        QCoro::Task<M3UEntryList> reading = source.recentFilms();
        const M3UEntryList rows = co_await std::move(reading);
        if (stale())
            co_return;
        const M3UEntryList picked = RecentContentPicker::filterRecentMovies(rows, include);
        QList<int> all;
        for (int i = 0; i < picked.size(); ++i)
            all << i;
        m_loading = false;
        install(picked, all);
        // Logged after install, because topThree reads the model.
        perf(QStringLiteral(" DONE path=SQL-recent n=") + QString::number(picked.size()) + QStringLiteral(" in ")
             + QString::number(m_stopwatch.elapsed()) + QStringLiteral("ms top3=") + topThree());
        emit jumpToTop();
        if (!all.isEmpty())
            requestFirstFetches();
        co_return;
    }

    // Taken before the entries are moved away, for the log line at the end.
    const qsizetype read = entries.size();
    MoviesFilterArgs args;
    args.entries = std::move(entries);
    args.rowFilter = filter;
    args.groupTitles = groupTitles;
    // The blocked groups are worked out in the worker (a list can carry a million groups).
    // A row read from the store may hold another active list's groups: its films are walked.
    args.blockedQuery =
            blockedGroupsQuery(parental().groupBlockTest(), index, ContentSection::movies, readGroupFromStore);
    args.pinnedKind = kind;
    args.myListIds = myList;
    args.historyIds = history;
    args.recent = recent;
    // A filter passed in with the services replaces the standard one; both go through the same
    // worker code.
    std::function<QList<int>(const MoviesFilterArgs &)> run =
            m_services.filter ? m_services.filter : &computeMoviesFilterAndSort;
    // A group read from the store shows the index's own films where they are the same
    // (the active list's): a kept row then costs a position per film. The store's copies
    // are let go in a worker once the row shows, not on the way to its first cards.
    M3UEntryList films = readGroupFromStore ? index.index().movies : M3UEntryList();
    // Captures its inputs by value and not the panel, which may be gone while the worker runs. It
    // is mutable so that the captured lists can be moved out instead of copied.
    auto work = [run = std::move(run), args = std::move(args), films = std::move(films)]() mutable {
        // Worked out against the rows as they were read, before the exchange below can put the
        // index's whole list in their place.
        args.blockedGroups.unite(args.blockedQuery.resolve(args.entries));
        FilteredRow row;
        if (!films.isEmpty()) {
            // If the store's films are found in the index, the row switches to the index's list
            // and keeps their places in it: three films found at 4, 9 and 12 become those three
            // rowPositions over the full list. Otherwise the store's own copies are filtered.
            if (std::optional<QList<int>> positions = FilmsRowSource::positionsIn(films, args.entries)) {
                // The exchange hands the store's rows to rowsRead, which carries them out of the
                // worker's step instead of destroying them here.
                row.rowsRead = std::exchange(args.entries, std::move(films));
                args.rowPositions = std::move(positions);
            }
        }
        // The filter has to run before the entries are moved out. Its result is a list of
        // positions into exactly this list, so the two must travel together.
        row.visible = run(args);
        row.entries = std::move(args.entries);
        return row;
    };
    FilteredRow filtered = co_await runInWorker(std::move(work));
    entries = std::move(filtered.entries);
    const QList<int> visible = std::move(filtered.visible);
    if (stale()) {
        // Needs no panel, so the rows are released in a worker even when the panel is gone.
        releaseInWorker(std::move(filtered.rowsRead));
        // The log line reads the panel's stopwatch, hence the test. It passes this load's own
        // number, since the current one may already belong to a newer load.
        if (self)
            perf(QStringLiteral(" CANCEL (stale) at ") + QString::number(m_stopwatch.elapsed()) + QStringLiteral("ms"),
                 generation);
        co_return;
    }
    m_loading = false;
    install(entries, visible);
    perf(QStringLiteral(" DONE path=") + (readGroupFromStore ? QStringLiteral("SQL") : QStringLiteral("RAM"))
         + QStringLiteral(" src=") + QString::number(read) + QStringLiteral(" shown=")
         + QString::number(visible.size()) + QStringLiteral(" in ") + QString::number(m_stopwatch.elapsed())
         + QStringLiteral("ms top3=") + topThree());
    // An empty result is not kept, so the row is worked out again the next time it is chosen.
    if (cacheKey && !visible.isEmpty())
        m_rowCache.store(*cacheKey, CachedRow{entries, visible});
    emit jumpToTop();
    if (!visible.isEmpty())
        requestFirstFetches();
    // The rows the store read (tens of thousands for a panel's large group) were let go
    // in the worker: their pages go back once the rows the user moves through settle,
    // so row after row of them does not stay as the screen's high mark.
    if (readGroupFromStore) {
        // Empty when no positions were found: the store's rows are then the ones on show and stay
        // with the model.
        releaseInWorker(std::move(filtered.rowsRead));
        returnFreedMemoryAfter(kStoreRowsFreedDelayMs);
    }
}

// The order matters: syncHero reads the model at the focus, so both are replaced first. The
// closing signal goes out when model, focus and hero agree. The focus returns to the first card on
// each install, reloads of the same row included.
void MoviesBodyPanel::install(M3UEntryList entries, QList<int> visible)
{
    m_model.setList(entries, visible);
    m_focused = 0;
    emit focusedIndexChanged();
    syncHero();
    refreshView();
    emit changed();
}

// entryAt is dereferenced without a test here, so the positions given to install must lie within
// the entries given with them.
QList<M3UEntry> MoviesBodyPanel::firstCards() const
{
    QList<M3UEntry> first;
    for (int i = 0; i < qMin(kFirstFetches, m_model.count()); ++i)
        first << *m_model.entryAt(i);
    return first;
}

void MoviesBodyPanel::requestFirstFetches()
{
    const QList<M3UEntry> first = firstCards();
    if (!first.isEmpty())
        requestFirstCardFetches(enrichment(), first, true, kFirstFetches);
}

void MoviesBodyPanel::prefetchForFocus()
{
    const M3UEntry *focused = m_model.entryAt(m_focused);
    if (!focused)
        return;
    // Rounds down to the first card of the focused row: with 6 columns, focus 14 gives 14 / 6 * 6
    // = 12. The fetches then run from there, up to kFocusFetches cards or the end of the list.
    const int rowStart = (m_focused / kColumns) * kColumns;
    QList<M3UEntry> around;
    for (int i = rowStart; i < qMin(rowStart + kFocusFetches, m_model.count()); ++i)
        around << *m_model.entryAt(i);
    requestFocusFetches(enrichment(), *focused, around, true, kFocusFetches, m_services.prewarmPosters,
                        "movies: poster prewarm");
}

QString MoviesBodyPanel::topThree() const
{
    QStringList parts;
    for (int i = 0; i < qMin(3, m_model.count()); ++i) {
        const M3UEntry &entry = *m_model.entryAt(i);
        parts << quoted(entry.name) + QStringLiteral("(y:") + QString::number(MovieRecencySorter::yearForEntry(entry))
                         + QStringLiteral(",s:") + QString::number(entry.index) + QLatin1Char(')');
    }
    return parts.join(QLatin1Char(' '));
}

// The load argument lets a superseded load log under its own number; without it the current
// generation is used.
void MoviesBodyPanel::perf(const QString &text, std::optional<quint64> load) const
{
    PerfLog::_emit(QStringLiteral("MOVIES load#") + QString::number(load.value_or(m_generation.current())) + text);
}

void MoviesBodyPanel::refreshView()
{
    // The signal goes out only when refresh() answers true, and no longer once the destructor has
    // begun.
    if (!m_disposed && m_viewState.refresh(m_loading, m_sectionShown, m_model.count() == 0, m_started))
        emit changed();
}

void MoviesBodyPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    // The hero's hint depends on whether the body has the keys, so it is synced on a navigation
    // change too.
    syncHero();
    emit changed();
}

QString MoviesBodyPanel::loadingText() const
{
    return AppStrings::tr(QStringLiteral("Cargando películas…"));
}

QString MoviesBodyPanel::errorText() const
{
    // The placeholder is filled in after the translation, so the text looked up stays the same for
    // whatever error is shown. A missing error leaves it blank.
    return AppStrings::tr(QStringLiteral("Error al cargar películas: {n}"))
            .replace(QStringLiteral("{n}"), indexProvider().sectionError(ContentSection::movies).value_or(QString()));
}

QString MoviesBodyPanel::emptyText() const
{
    if (!m_row.label())
        return AppStrings::tr(QStringLiteral("Sin películas disponibles"));
    return AppStrings::tr(QStringLiteral("Sin películas en {n}")).replace(QStringLiteral("{n}"), quoted(*m_row.label()));
}

// With 5 films a focus of 7 gives the film at 4. An empty list clamps to 0, where entryAt answers
// null, so the hero keeps the film it had and just the hint changes.
void MoviesBodyPanel::syncHero()
{
    // The film at the focus, clamped to the list; the hint while the body has the keys.
    if (const M3UEntry *entry = m_model.entryAt(qBound(0, m_focused, qMax(0, m_model.count() - 1))))
        m_hero.setEntry(*entry);
    m_hero.setShowHint(bodyFocused());
}

double MoviesBodyPanel::scrollTargetFor(int focusedIndex, double viewportHeight, double maxExtent)
{
    return gridRowCentreOffset(focusedIndex, kColumns, kRowStep, kTopInset + kHalfCard, viewportHeight, maxExtent);
}

// --- Keys ---------------------------------------------------------------------------

bool MoviesBodyPanel::handleKey(const KeyInput &input)
{
    // Key releases, and keys while the focus is elsewhere, are left to others. This test has to
    // come before the uses of m_nav below.
    if (!input.isDownOrRepeat() || !bodyFocused())
        return false;
    const int count = m_model.count();
    // The optional tells whether the key was dealt with here, and its value is the answer to pass
    // on: a contained false also ends the handling.
    if (const std::optional<bool> handled = m_viewState.keyWithoutCards(input, count, *m_nav, [this] { retry(); }))
        return *handled;
    switch (input.action) {
    case KeyInput::Action::Back:
        m_nav->handleBack();
        return true;
    case KeyInput::Action::Ok:
        openFocused();
        return true;
    default:
        return followGridArrow(input.action, m_focused, count, kColumns, *m_nav,
                               [this](int position) { moveTo(position); });
    }
}

void MoviesBodyPanel::moveTo(int position)
{
    if (position != m_focused) {
        m_focused = position;
        emit focusedIndexChanged();
        syncHero();
    }
    // Outside the test above, so a move onto the same card still scrolls to it and asks for its
    // fetches.
    emit scrollRequested();
    prefetchForFocus();
}

void MoviesBodyPanel::tapCard(int position)
{
    // Ignores a position the model no longer has, such as a tap that arrives after the list became
    // shorter.
    if (!m_model.entryAt(position))
        return;
    // Unlike moveTo, a tap asks for no scroll and no fetches around the card, and goes straight on
    // to opening the film.
    if (position != m_focused) {
        m_focused = position;
        emit focusedIndexChanged();
        syncHero();
    }
    openFocused();
}

void MoviesBodyPanel::openFocused()
{
    const M3UEntry *entry = m_model.entryAt(m_focused);
    if (!entry)
        return;
    std::function<QCoro::Task<>(M3UEntry)> open = m_services.openEntry ? m_services.openEntry : &vodOpenEntry;
    // The task is detached and can outlast the panel, hence the guarded pointer. The opener takes
    // the film by value, so a list installed meanwhile does not affect it.
    detach(openThenRefocus(QPointer<MoviesBodyPanel>(this), std::move(open), *entry), "movies: detail page");
}

} // namespace tesk
