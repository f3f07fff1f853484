/*
 * Runs the series screen: it loads a filtered list of series into a grid, opens one series'
 * seasons, and keeps the hero and season rows in line with the focus. Changes in the index, user
 * content or parental control ask for a load. doLoad() then shows an opened series or a cached row
 * directly, or filters in a worker, and hands the list to install(). A generation token is checked
 * after each wait, so an outdated result is dropped. Grid position, level, and season and episode
 * positions are the state that the hero and rows are synced from.
 */
#include "screens/series/series_body_panel.h"
#include "shell/root_playlist_index.h"

#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "metadata/hero/hero_content.h"
#include "metadata/tmdb_episode_titles.h"
#include "shell/navigation/card_grid.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "platform/debug/perf_log.h"
#include "profiles/parental/parental_control_service.h"
#include "screens/section/blocked_groups.h"
#include "screens/vod/vod_card_fetches.h"
#include "screens/vod/vod_enrichment.h"
#include "screens/vod/vod_section_view.h"
#include "screens/vod/vod_series_entry.h"
#include "playback/history/watch_history_repository.h"
#include "screens/series/episode_label.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

SeriesBodyPanel::SeriesBodyPanel(QObject *parent) : SeriesBodyPanel(Services{}, parent) {}

// A service left null is replaced by the shared instance, with the same choice here as in the
// accessors below. The later initializers read m_services, so it has to be declared ahead of them
// in the class.
SeriesBodyPanel::SeriesBodyPanel(Services services, QObject *parent)
    : VodBodyPanel(ContentSection::series, "series", parent),
      m_services(std::move(services)),
      m_model(m_services.enrichment ? m_services.enrichment : &VodEnrichment::service(), this),
      m_seasons(m_services.enrichment ? m_services.enrichment : &VodEnrichment::service(),
                m_services.episodeTitles ? m_services.episodeTitles : &TmdbEpisodeTitles::instance(), this),
      m_hero(this),
      m_viewState(this, indexProvider(), ContentSection::series, QStringLiteral("series"), [this] { requestLoad(); })
{
    connect(&indexProvider(), &PlaylistIndexReader::changed, this, &SeriesBodyPanel::onIndexChanged);
    connect(&userContent(), &UserContentStateRepository::changed, this, &SeriesBodyPanel::requestLoad);
    connect(&parental(), &ParentalControlService::changed, this, &SeriesBodyPanel::onParentalChanged);
    connect(&history(), &WatchHistoryRepository::changed, this, &SeriesBodyPanel::onHistoryChanged);
    connect(&enrichment(), &VodEnrichment::changed, this, [this] { m_model.refreshPosters(); });
    // The hero's inputs are the screen's level, focus and labels: it follows them all.
    connect(this, &SeriesBodyPanel::changed, this, &SeriesBodyPanel::syncHero);
    connect(this, &SeriesBodyPanel::heroChanged, this, &SeriesBodyPanel::syncHero);
    connect(this, &SeriesBodyPanel::gridIndexChanged, this, &SeriesBodyPanel::syncHero);
}

SeriesBodyPanel::~SeriesBodyPanel()
{
    // Set first, so that syncHero() and refreshView() do nothing if they are reached during
    // teardown.
    m_disposed = true;
    // The enrichment may be the shared service, which outlives this screen.
    enrichment().cancelPending();
}

PlaylistIndexReader &SeriesBodyPanel::indexProvider() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}
UserContentStateRepository &SeriesBodyPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}
ParentalControlService &SeriesBodyPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}
VodEnrichment &SeriesBodyPanel::enrichment() const
{
    return m_services.enrichment ? *m_services.enrichment : VodEnrichment::service();
}
WatchHistoryRepository &SeriesBodyPanel::history() const
{
    return m_services.history ? *m_services.history : WatchHistoryRepository::instance();
}

WatchHistoryLookup SeriesBodyPanel::historyLookup() const
{
    // A guarded pointer instead of a reference: a lookup kept longer than the repository then
    // reports no entry.
    QPointer<WatchHistoryRepository> repository(&history());
    return [repository](const QString &id) -> std::optional<WatchHistoryEntry> {
        return repository ? repository->entryFor(id) : std::nullopt;
    };
}

QCoro::Task<> SeriesBodyPanel::loadSeries()
{
    return m_loadGuard.request();
}

void SeriesBodyPanel::onParentalChanged()
{
    // Cached rows were filtered under the earlier blocking rules, and the reload would show them
    // again if they stayed.
    m_rowCache.clear();
    requestLoad();
}

void SeriesBodyPanel::onHistoryChanged()
{
    // The seasons-level play label is built from this target; the signal below makes syncHero()
    // work it out afresh.
    m_resume.reset();
    emit changed();
}

const SeriesGroup *SeriesBodyPanel::activeSeries() const
{
    if (m_model.count() == 0)
        return nullptr;
    // The position can lie beyond a list that has just shrunk: 9 in a list of 4 gives the last
    // series, 3. The empty list is turned away above because its upper limit would be -1.
    return m_model.seriesAt(qBound(0, m_grid, m_model.count() - 1));
}

M3UEntryList SeriesBodyPanel::activeEpisodes() const
{
    const SeriesGroup *series = activeSeries();
    if (!series)
        return {};
    const QList<int> seasons = series->sortedSeasons();
    if (m_seasonPos < 0 || m_seasonPos >= seasons.size())
        return {};
    return series->seasons.find(seasons[m_seasonPos])->toList();
}

QCoro::Task<> SeriesBodyPanel::doLoad()
{
    // The coroutine can outlast the panel while it waits, so it needs a pointer that turns null
    // when the panel is destroyed.
    QPointer<SeriesBodyPanel> self(this);
    PlaylistIndexReader &index = indexProvider();
    if (!m_started)
        co_return;
    if (!index.isSectionReady(ContentSection::series)) {
        m_sectionShown = false;
        refreshView();
        co_return;
    }
    const Generation::Token generation = m_generation.next();
    // The pointer is tested first, since the members after it must not be read once the panel is
    // gone.
    const auto stale = [&] { return !self || m_disposed || !m_generation.isCurrent(generation); };
    const SeriesMapPtr all = index.index().seriesMap;
    m_loadCacheGeneration = index.cacheGeneration();
    m_sectionShown = true;

    const std::optional<QString> filter = PinnedSectionGroups::catalogFilterGroup(m_row.label());
    std::optional<QSet<QString>> groupTitles;
    if (filter)
        groupTitles = index.rawGroupTitlesFor(ContentType::series, *filter);

    const std::optional<QString> seriesKey = index.state().activeSeriesKey;
    // An opened series needs no filtering and is shown as a list of one. A key that is unknown, or
    // whose group is blocked, goes on to the worker with the key in its arguments.
    if (seriesKey && all && all->contains(*seriesKey)) {
        const SeriesGroup &target = *all->find(*seriesKey);
        if (!parental().isGroupBlocked(target.group)) {
            // Cleared before install(), whose refreshView() reads it.
            m_loading = false;
            install({target});
            setGrid(0);
            applyPendingSeriesSelection();
            grabBodyFocus();
            enrichment().enqueueFetch(seriesMetadataEntry(target), false, true);
            co_return;
        }
    }

    std::optional<PinnedKind> kind;
    if (filter)
        kind = PinnedSectionGroups::kindOf(ContentType::series, *filter);
    const bool recent = kind == PinnedKind::recent;
    // A reload that comes while seasons are open tries to leave the user in the same series
    // instead of returning to the grid.
    const bool keepSeasons = m_level == Level::seasons && activeSeries();
    m_rowCache.followGeneration(index.cacheGeneration());
    // Pinned kinds, an opened series and a reload that keeps the seasons open bypass the cache;
    // the last needs the search by title further down. Without a row label the key is "∅".
    const std::optional<QString> cacheKey = !kind && !seriesKey && !keepSeasons
                                                    ? std::optional<QString>(m_row.label().value_or(QStringLiteral("∅")))
                                                    : std::nullopt;
    if (const std::optional<QList<SeriesGroup>> cached = cacheKey ? m_rowCache.find(*cacheKey) : std::nullopt) {
        m_loading = false;
        m_seasonPos = 0;
        m_episodePos = 0;
        install(*cached);
        setGrid(0);
        setLevel(Level::grid);
        emit jumpToTop();
        if (const QList<M3UEntry> first = firstCards(); !first.isEmpty())
            enrichment().enqueueFetches(first, false, kFirstFetches);
        co_return;
    }
    // With seasons open the old content stays in view during the reload, so no loading state is
    // set.
    if (!keepSeasons) {
        m_loading = true;
        refreshView();
    }

    QStringList myList;
    QStringList historyIds;
    // Pinned kinds other than recent are given the user's own list and history ids, which have to
    // be loaded before they are read.
    if (kind && !recent && !seriesKey) {
        UserContentStateRepository &lists = userContent();
        co_await lists.load();
        // The panel may have been destroyed during the wait, so this check comes before any use of
        // its members.
        if (stale())
            co_return;
        myList = lists.myList();
        historyIds = lists.history();
    }
    SeriesFilterArgs args;
    args.allSeries = all;
    args.rowFilter = filter;
    args.groupTitles = groupTitles;
    // Parental control hides whole groups: the manifest's group titles are asked, never
    // every series, and in the worker (a list can carry a million groups).
    args.blockedQuery = blockedGroupsQuery(parental().groupBlockTest(), index, ContentSection::series);
    // An opened series takes precedence over the pinned kind of the row.
    args.pinnedKind = seriesKey ? std::nullopt : kind;
    args.myListIds = myList;
    args.historyIds = historyIds;
    args.seriesKey = seriesKey;
    args.recent = recent;
    std::function<QList<SeriesGroup>(const SeriesFilterArgs &)> run =
            m_services.filter ? m_services.filter : &computeSeriesFilterAndSort;
    // The filter and its arguments are moved into the lambda, which holds no pointer to the panel
    // while it runs in the worker. It is mutable because the blocked groups are filled in there.
    auto work = [run = std::move(run), args = std::move(args)]() mutable {
        // No entries are passed in, so the query judges just the group titles taken from the
        // manifest.
        args.blockedGroups.unite(args.blockedQuery.resolve({}));
        return run(args);
    };
    QList<SeriesGroup> result = co_await runInWorker(std::move(work));
    if (stale())
        co_return;

    // The search runs before install() replaces the list that activeSeries() points into. The
    // first series with the same title is taken, and -1 means it has left the result, which sends
    // the screen back to the grid.
    int kept = -1;
    if (keepSeasons) {
        const QString title = activeSeries()->title;
        for (int i = 0; i < result.size() && kept < 0; ++i)
            if (result[i].title == title)
                kept = i;
    }
    // This copy is for the cache, because install() takes the result by move.
    const QList<SeriesGroup> shown = result;
    install(std::move(result));
    if (kept < 0) {
        m_seasonPos = 0;
        m_episodePos = 0;
        setGrid(0);
        setLevel(Level::grid);
    } else {
        setGrid(kept);
        const SeriesGroup &series = *m_model.seriesAt(kept);
        const QList<int> seasons = series.sortedSeasons();
        // Position 4 with three seasons left becomes 2. The season is settled first because the
        // episode limit below depends on how many episodes that season has.
        m_seasonPos = seasons.isEmpty() ? 0 : qBound(0, m_seasonPos, int(seasons.size()) - 1);
        const int count = seasons.isEmpty() ? 0 : int(series.seasons.find(seasons[m_seasonPos])->size());
        m_episodePos = count == 0 ? 0 : qBound(0, m_episodePos, count - 1);
        syncSeasonRows();
    }
    // If the loading state was on, it lasts through install() and ends here, once grid, level and
    // positions are settled.
    m_loading = false;
    refreshView();
    // An empty result is not stored, so the next visit to the row filters again.
    if (cacheKey && !shown.isEmpty())
        m_rowCache.store(*cacheKey, shown);
    if (kept < 0)
        emit jumpToTop();
    requestFirstFetches();
    applyPendingSeriesSelection();
}

void SeriesBodyPanel::install(QList<SeriesGroup> series)
{
    // Said in the log so a walk through the program knows the grid can take keys.
    PerfLog::_emit(QStringLiteral("SERIES grid shown n=") + QString::number(series.size()));
    m_model.setList(series);
    // Dropped even if the same series returns, since its episodes may differ while the id that
    // resumeTarget() compares stays equal.
    m_resume.reset();
    refreshView();
    emit heroChanged();
    emit changed();
}

void SeriesBodyPanel::setGrid(int position)
{
    if (position != m_grid) {
        m_grid = position;
        m_resume.reset();
        emit gridIndexChanged();
        emit heroChanged();
        emit changed();
    }
    // Runs for an unchanged position too, because after install() the same position can hold
    // another series.
    syncSeasonRows();
}

void SeriesBodyPanel::setLevel(Level level)
{
    if (level == m_level)
        return;
    m_level = level;
    syncSeasonRows();
    emit changed();
    emit heroChanged();
}

void SeriesBodyPanel::syncSeasonRows()
{
    // On the grid level the rows get no series and become empty. The series goes in before the
    // focus, so the positions apply to the right list of seasons.
    m_seasons.setSeries(m_level == Level::seasons ? activeSeries() : nullptr);
    m_seasons.setFocus(m_seasonPos, m_episodePos,
                       bodyFocused() && m_level == Level::seasons && m_detailFocus == DetailFocus::episodes);
}

QList<M3UEntry> SeriesBodyPanel::firstCards() const
{
    QList<M3UEntry> first;
    for (int i = 0; i < qMin(kFirstFetches, m_model.count()); ++i)
        first << seriesMetadataEntry(*m_model.seriesAt(i));
    return first;
}

void SeriesBodyPanel::requestFirstFetches()
{
    requestFirstCardFetches(enrichment(), firstCards(), false, kFirstFetches);
}

void SeriesBodyPanel::prefetchForFocus()
{
    const SeriesGroup *focused = m_model.seriesAt(m_grid);
    if (!focused)
        return;
    // Integer division finds the first card of the focused row: if kColumns were 5, position 13
    // would give 10. The loop stops at the end of the list when fewer than kFocusFetches cards
    // follow.
    const int rowStart = (m_grid / kColumns) * kColumns;
    QList<M3UEntry> around;
    for (int i = rowStart; i < qMin(rowStart + kFocusFetches, m_model.count()); ++i)
        around << seriesMetadataEntry(*m_model.seriesAt(i));
    requestFocusFetches(enrichment(), seriesMetadataEntry(*focused), around, false, kFocusFetches,
                        m_services.prewarmPosters, "series: poster prewarm");
}

void SeriesBodyPanel::refreshView()
{
    // Emits only when the view state reports a change, so repeated calls stay quiet.
    if (!m_disposed && m_viewState.refresh(m_loading, m_sectionShown, m_model.count() == 0, m_started))
        emit changed();
}

void SeriesBodyPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    syncSeasonRows();
    emit changed();
    if (bodyFocused() && m_nav->openType() == ContentType::series)
        applyPendingSeriesSelection();
}

bool SeriesBodyPanel::showHint() const
{
    return bodyFocused() && (m_level == Level::grid || m_detailFocus == DetailFocus::heroText);
}

QString SeriesBodyPanel::hintText() const
{
    return m_level == Level::seasons
                   ? AppStrings::tr(QStringLiteral("↑↓ — temporada   ←→ — episodio   OK — reproducir   Back — volver"))
                   : AppStrings::tr(QStringLiteral("OK — seleccionar serie   ← — grupos"));
}

QString SeriesBodyPanel::playLabel() const
{
    // The grid shows a fixed label for season 1, episode 1; the watch history is consulted only
    // once a series is open.
    if (m_level != Level::seasons)
        return withEpisodeNumbers(QStringLiteral("Reproducir T{s}E{e}"), 1, 1);
    const SeriesGroup *series = activeSeries();
    return series ? primaryPlayLabel(*series, resumeTarget(), historyLookup()) : QString();
}

QStringList SeriesBodyPanel::actionLabels() const
{
    return HeroContentBuilder::actionLabels(playLabel());
}

std::optional<SeriesResumeTarget> SeriesBodyPanel::resumeTarget() const
{
    const SeriesGroup *series = activeSeries();
    if (!series)
        return std::nullopt;
    const QString key = PinnedContentFilter::seriesId(*series);
    // Worked out again after a reset or when another series is active, and otherwise reused, as
    // playLabel() asks for it on each hero sync at the seasons level.
    if (!m_resume || m_resumeFor != key) {
        m_resume = resumeTargetFor(*series, historyLookup());
        m_resumeFor = key;
    }
    return *m_resume;
}

QString SeriesBodyPanel::loadingText() const
{
    return AppStrings::tr(QStringLiteral("Cargando series…"));
}

QString SeriesBodyPanel::errorText() const
{
    // Without a recorded error the placeholder is replaced by nothing.
    return AppStrings::tr(QStringLiteral("Error al cargar series: {n}"))
            .replace(QStringLiteral("{n}"), indexProvider().sectionError(ContentSection::series).value_or(QString()));
}

QString SeriesBodyPanel::emptyText() const
{
    if (!m_row.label())
        return AppStrings::tr(QStringLiteral("Sin series disponibles"));
    return AppStrings::tr(QStringLiteral("Sin series en \"{n}\"")).replace(QStringLiteral("{n}"), *m_row.label());
}

void SeriesBodyPanel::syncHero()
{
    if (m_disposed)
        return;
    // With no active series the hero keeps the group it already has, while its inputs are still
    // brought up to date.
    if (const SeriesGroup *series = activeSeries())
        m_hero.setGroup(*series);
    SeriesHeroInputs inputs;
    inputs.showHint = showHint();
    inputs.hintText = hintText();
    inputs.detailMode = isSeasonsLevel();
    inputs.focusedAction = m_action;
    inputs.actionsFocused = actionsFocused();
    inputs.playLabel = playLabel();
    m_hero.setInputs(inputs);
}

double SeriesBodyPanel::scrollTargetFor(int gridIndex, double viewportHeight, double maxExtent)
{
    return gridRowCentreOffset(gridIndex, kColumns, kRowStep, kTopInset + kHalfCard, viewportHeight, maxExtent);
}

} // namespace tesk
