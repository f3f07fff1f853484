/*
 * Runs the playlist search and keeps the state the search view binds to. A text change reaches
 * applyQuery, which cancels the running search, empties the results and arms the debounce timer.
 * The timer, a restored query or a parental control change then starts doSearch, a coroutine that
 * shows partial results as passes report and the final ones once their posters are warmed. Each
 * search holds a generation token and a cancel flag, and after resuming it checks the token before
 * touching members, because the panel may be gone or a newer search may own them. Results are
 * replaced only through show, so the rails and the preview stay in step.
 */
#include "screens/search/search_body_panel.h"
#include "shell/root_playlist_index.h"

#include "platform/i18n/app_strings.h"

#include "shell/device/device_profile.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/navigation/search_nav_state.h"
#include "platform/debug/perf_log.h"
#include "platform/async/clock.h"
#include "profiles/parental/parental_control_service.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QDebug>
#include <QTimer>

namespace tesk {

namespace {

// Both tests are needed: the manifest is an optional, and callers rely on it holding a value once
// this returns true.
bool searchIndexReady(const PlaylistIndexReader &index)
{
    return index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
}

// The screen's own loader: loads the section when the manifest lists entries for it,
// and the series map for the series pass; the index to search.
QCoro::Task<PlaylistIndex> loadSectionOf(PlaylistIndexReader *index, ContentSection section)
{
    // A section that is already loaded, or that the manifest lists as empty, costs no load. The
    // index must be ready before the manifest count means anything.
    if (searchIndexReady(*index) && index->manifestSectionCount(section) > 0 && !index->isSectionReady(section))
        co_await index->loadSection(section);
    // Awaited even when the section itself needed no load, since the series pass depends on the
    // map.
    if (section == ContentSection::series)
        co_await index->ensureSeriesMapReady();
    co_return index->index();
}

// The record files of the first titles, then the first eight asked at once and up to
// 32 more queued.
QCoro::Task<> warmSectionPosters(QPointer<TmdbEnrichmentService> service, M3UEntryList entries, bool isMovie)
{
    // The service is held through a QPointer because it can be destroyed while this coroutine is
    // suspended, hence the second test after the co_await. The entries are taken by value so that
    // they live in the coroutine's own frame.
    if (entries.isEmpty() || !service)
        co_return;
    co_await service->warmFromDiskEntries(entries, SearchBodyPanel::kWarmFromDisk);
    if (!service)
        co_return;
    // With 20 entries, 0 to 7 are asked here and the other 12 go to the queue below; with 5
    // entries the loop stops at 5 and nothing is queued.
    for (qsizetype i = 0; i < qMin<qsizetype>(SearchBodyPanel::kAskAtOnce, entries.size()); ++i)
        service->enqueueFetch(entries[i], isMovie, true);
    if (entries.size() > SearchBodyPanel::kAskAtOnce)
        service->enqueueFetches(entries.mid(SearchBodyPanel::kAskAtOnce), isMovie, SearchBodyPanel::kAskLater);
}

// Finds a section by its untranslated title. A missing section gives an empty list, which
// warmSectionPosters takes as nothing to do.
M3UEntryList itemsOf(const SearchResults &results, const QString &title)
{
    for (const SearchResultSection &section : results.sections)
        if (section.title == title)
            return section.items;
    return {};
}

} // namespace

SearchBodyPanel::SearchBodyPanel(QObject *parent) : SearchBodyPanel(Services{}, parent) {}

// The models are built from enrichment(), which reads m_services, so m_services has to stay
// declared before them in the class: members are initialised in declaration order.
SearchBodyPanel::SearchBodyPanel(Services services, QObject *parent)
    : KeyController(parent),
      m_services(std::move(services)),
      m_sections(&enrichment()),
      m_preview(&enrichment())
{
    m_debounce = Clock::instance().createTimer(this);
    m_debounce->setSingleShot(true);
    // The query is read when the timer fires, not when it was armed, so the search always runs the
    // latest text.
    connect(m_debounce, &ClockTimer::timeout, this, [this] {
        if (!m_disposed)
            detach(doSearch(m_query.trimmed()), "search: run");
    });
    connect(&m_keyboard, &OnScreenKeyboardController::changed, this, &SearchBodyPanel::onKeyboardChanged);
    connect(&enrichment(), &TmdbEnrichmentService::changed, this, &SearchBodyPanel::refreshPictures);
    // A lookup that ends without a poster matters too: a series card may show its logo only once
    // no lookup is open for it.
    connect(&enrichment(), &TmdbEnrichmentService::lookupEnded, this, &SearchBodyPanel::refreshPictures);
    connect(&parental(), &ParentalControlService::changed, this, &SearchBodyPanel::onParentalChanged);
    DeviceProfile &device = m_services.device ? *m_services.device : DeviceProfile::instance();
    connect(&device, &DeviceProfile::changed, this, &SearchBodyPanel::changed);
}

// The search is kept for a later panel only when the nav has a return point and there is something
// to come back to, a non-blank query or browse mode. Otherwise the saved state is cleared, so the
// next visit starts empty. A panel that was never started leaves the saved state alone.
SearchBodyPanel::~SearchBodyPanel()
{
    SearchNavState &saved = SearchNavState::instance();
    if (m_started && m_nav && m_nav->hasReturnPoint() && (!m_query.trimmed().isEmpty() || isBrowsing()))
        persistNavState();
    else if (m_started)
        saved.clear();
    m_disposed = true;
    cancelRunning();
}

PlaylistIndexReader &SearchBodyPanel::indexProvider() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}

TmdbEnrichmentService &SearchBodyPanel::enrichment() const
{
    return m_services.enrichment ? *m_services.enrichment : TmdbEnrichmentService::instance();
}

ParentalControlService &SearchBodyPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}

bool SearchBodyPanel::usesTouch() const
{
    return (m_services.device ? *m_services.device : DeviceProfile::instance()).usesTouch();
}

bool SearchBodyPanel::bodyFocused() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

// onNavChanged is called by hand because the new controller may already have the body focused, in
// which case no signal would announce it. The old controller is disconnected first, so it can no
// longer drive this panel.
void SearchBodyPanel::setNav(TvNavController *nav)
{
    if (nav == m_nav)
        return;
    if (m_nav)
        disconnect(m_nav, nullptr, this, nullptr);
    m_nav = nav;
    if (m_nav)
        connect(m_nav, &TvNavController::changed, this, &SearchBodyPanel::onNavChanged);
    emit navChanged();
    onNavChanged();
}

// Restores the saved state at once but leaves the focus request and the search to the next turn of
// the event loop, when the caller has finished. A second call does nothing.
void SearchBodyPanel::start()
{
    if (m_started)
        return;
    m_started = true;
    const SearchNavState &saved = SearchNavState::instance();
    if (saved.saved) {
        // Set before the keyboard's text, so that onKeyboardChanged finds both equal and does not
        // take the restored text for typing.
        m_query = saved.query;
        m_keyboard.setText(saved.query);
        m_mode = saved.browsing ? Mode::browsing : Mode::typing;
        m_railIndex = saved.railIndex;
        m_itemIndex = saved.itemIndex;
        emit focusChanged();
    }
    emit changed();
    QTimer::singleShot(0, this, [this] {
        if (m_disposed)
            return;
        if (bodyFocused() && !usesTouch())
            emit focusRequested();
        const QString trimmed = m_query.trimmed();
        // A restored query is searched straight away, without the debounce, since nobody is
        // typing.
        if (trimmed.size() >= kMinQuery) {
            m_searching = true;
            emit changed();
            detach(doSearch(trimmed), "search: restored");
        }
    });
}

// The focus request waits for the next event loop turn and tests the layer again, because the nav
// may have moved on by then. The changed signal goes out in either case, as bodyFocused is
// notified through it.
void SearchBodyPanel::onNavChanged()
{
    if (bodyFocused())
        QTimer::singleShot(0, this, [this] {
            if (!m_disposed && bodyFocused())
                emit focusRequested();
        });
    emit changed();
}

// The comparison breaks a loop: applyQuery can set the keyboard's text, and the resulting signal
// arrives here with m_query already equal to it.
void SearchBodyPanel::onKeyboardChanged()
{
    if (m_keyboard.text() != m_query)
        applyQuery(m_keyboard.text(), false);
}

void SearchBodyPanel::setTouchText(const QString &text)
{
    applyQuery(text, true);
}

// The one entry for a changed query, from the keyboard or the touch field. m_query keeps the text
// as typed, while its length is judged trimmed: " a " counts as one character, so it empties the
// results and starts no search.
void SearchBodyPanel::applyQuery(const QString &query, bool syncKeyboard)
{
    m_debounce->stop();
    m_query = query;
    if (syncKeyboard && m_keyboard.text() != query)
        m_keyboard.setText(query);
    // The shown results belong to the query: a search of an earlier one stops here.
    cancelRunning();
    const QString trimmed = query.trimmed();
    m_passesDone = 0;
    m_totalPasses = 0;
    // True already while the debounce is pending; otherwise the status line would report no
    // matches for a query that has not been searched yet.
    m_searching = trimmed.size() >= kMinQuery;
    show(SearchResults());
    // Only a blank query forces typing mode; a single letter leaves the mode as it is.
    if (trimmed.isEmpty())
        setMode(Mode::typing);
    else if (m_searching)
        m_debounce->start(kDebounceMs);
    emit changed();
}

// Stops a search in two ways. Raising the generation makes its token stale, so the coroutine
// returns when it resumes, and the shared flag tells the filtering itself to stop. The flag stays
// true for good, so each search makes a new one.
void SearchBodyPanel::cancelRunning()
{
    m_generation.next();
    if (m_cancel)
        m_cancel->store(true);
    m_cancel.reset();
}

// Collects the blocked titles from the groups of all sections in the manifest. A title found
// blocked in one section is not asked about again in another. Without a manifest the set is empty.
QSet<QString> SearchBodyPanel::blockedGroups()
{
    QSet<QString> blocked;
    const std::optional<PlaylistManifest> &manifest = indexProvider().manifest();
    if (!manifest)
        return blocked;
    ParentalControlService &control = parental();
    for (const auto &section : manifest->groups)
        for (const QString &title : section.second)
            if (!blocked.contains(title) && control.isGroupBlocked(title))
                blocked.insert(title);
    return blocked;
}

QCoro::Task<PlaylistIndex> SearchBodyPanel::ensureSectionLoaded(ContentSection section)
{
    return loadSectionOf(&indexProvider(), section);
}

// Searches the given query and replaces whatever search ran before. The query is a by-value
// parameter because the coroutine outlives the caller's string.
QCoro::Task<> SearchBodyPanel::doSearch(QString query)
{
    QPointer<SearchBodyPanel> self(this);
    cancelRunning();
    // This search runs the current query, whoever asked for it: a pending debounce would
    // only run it a second time, whose first passes would show an empty result as final.
    m_debounce->stop();
    if (!m_searching) {
        m_searching = true;
        emit changed();
    }
    // Taken after cancelRunning has raised the generation, so the token belongs to this search and
    // to none before it.
    const Generation::Token token = m_generation.current();
    m_cancel = std::make_shared<std::atomic_bool>(false);
    // Tells whether this search may still touch the panel. The guarded pointer is tested first,
    // since the other two tests read members.
    const auto current = [self, token] { return self && !self->m_disposed && self->m_generation.isCurrent(token); };
    PlaylistIndexReader *provider = &indexProvider();
    // Without a ready index there is nothing to filter: the search ends here and the results stay
    // as they are.
    if (!searchIndexReady(*provider)) {
        m_searching = false;
        emit changed();
        co_return;
    }
    try {
        SearchOptions options;
        options.cancelFlag = m_cancel;
        options.blockedGroups = blockedGroups();
        SearchSectionLoader loader = m_services.loadSection;
        // The default loader captures the reader and not the panel, so it does not depend on the
        // panel still being there.
        if (!loader)
            loader = [provider](ContentSection section) { return loadSectionOf(provider, section); };
        auto onPartial = [self, current, provider, query](const M3UEntryList &ordered, int done, int total) {
            if (!current())
                return;
            // The pass counts are set before show, because show emits changed and the status line
            // reads them then.
            self->m_passesDone = done;
            self->m_totalPasses = total;
            self->show(CatalogSearch::buildResults(query, ordered, *provider->index().seriesMap));
        };
        QCoro::Task<M3UEntryList> searching = CatalogSearch::filterIndexEntries(
                provider->index(), query, std::move(loader), [current] { return !current(); }, std::move(onPartial),
                std::move(options));
        const M3UEntryList ordered = co_await std::move(searching);
        if (!current())
            co_return;
        SearchResults results = CatalogSearch::buildResults(query, ordered, *provider->index().seriesMap);
        // The partial results stay on screen while the posters are warmed. This suspends again, so
        // the token needs another check afterwards.
        co_await warmPosters(results);
        if (!current())
            co_return;
        // Cleared before show, so that the one changed signal carries both the final results and
        // the end of the search.
        m_searching = false;
        show(std::move(results));
        persistNavState();
        // The query itself stays out of the log: only its length.
        PerfLog::_emit(QStringLiteral("SEARCH done chars=") + QString::number(query.size()) +
                        QStringLiteral(" results=") + QString::number(m_results.total));
    } catch (const std::exception &error) {
        // A failure is logged even for a search that has been replaced, but only the current one
        // may clear the results; a stale one would wipe those of its successor.
        qWarning().noquote() << "[Search] Error: " + QString::fromUtf8(error.what());
        if (current()) {
            m_searching = false;
            show(SearchResults());
        }
    }
}

// Both tasks are created before either is awaited. QCoro tasks start running when called, so films
// and series are warmed side by side. The titles are the untranslated section keys.
QCoro::Task<> SearchBodyPanel::warmPosters(SearchResults results)
{
    QPointer<TmdbEnrichmentService> service(&enrichment());
    QCoro::Task<> films = warmSectionPosters(service, itemsOf(results, QStringLiteral("Películas")), true);
    QCoro::Task<> series = warmSectionPosters(service, itemsOf(results, QStringLiteral("Series")), false);
    co_await std::move(films);
    co_await std::move(series);
}

// Replaces the results together with both models, then emits changed, so a view that reacts finds
// them consistent. The preview takes the first entries across sections in order: 5 films and 20
// series give 5 films and 3 series.
void SearchBodyPanel::show(SearchResults results)
{
    m_results = std::move(results);
    m_sections.setSections(m_results.sections);
    M3UEntryList preview;
    for (const SearchResultSection &section : m_results.sections)
        for (const M3UEntry &entry : section.items)
            if (preview.size() < kPreviewCount)
                preview << entry;
    m_preview.setEntries(std::move(preview));
    emit changed();
}

void SearchBodyPanel::refreshPictures()
{
    m_sections.refresh();
    m_preview.refresh();
}

void SearchBodyPanel::onParentalChanged()
{
    // Blocked groups change what may be found: the query is searched again.
    const QString trimmed = m_query.trimmed();
    // A query below the minimum length has no search to repeat.
    if (!m_started || m_disposed || trimmed.size() < kMinQuery)
        return;
    m_searching = true;
    emit changed();
    detach(doSearch(trimmed), "search: parental change");
}

void SearchBodyPanel::persistNavState()
{
    SearchNavState::instance().save(isBrowsing(), m_itemIndex, m_query, m_railIndex);
}

namespace {

// The Spanish text `key` translated, each "{n}", "{d}" and "{t}" replaced.
QString filled(const QString &key, const QList<std::pair<const char16_t *, QString>> &values)
{
    // Translated before filling, because the key must be looked up with its placeholders intact.
    // The replacements run one after another on the same text, so a value containing a later
    // placeholder would be altered; the query, the only free text, is therefore passed alone.
    QString text = AppStrings::tr(key);
    for (const auto &[name, value] : values)
        text.replace(QString::fromUtf16(name), value);
    return text;
}

QString noMatchesFor(const QString &query)
{
    return filled(QStringLiteral("Sin coincidencias para \"{n}\""), {{u"{n}", query}});
}

} // namespace

QString SearchBodyPanel::passesSoFar() const
{
    return m_passesDone == 0 ? AppStrings::tr(QStringLiteral("Buscando…"))
                             : filled(QStringLiteral("Sin coincidencias aún… ({d}/{t})"),
                                      {{u"{d}", QString::number(m_passesDone)}, {u"{t}", QString::number(m_totalPasses)}});
}

// While a search runs, the line tells the matches so far and the progress. With 12 matches after 2
// of 5 passes it reads "12 resultados… (buscando 2/5)"; the progress is left out while no pass
// total is known.
QString SearchBodyPanel::statusLine() const
{
    const QString trimmed = m_query.trimmed();
    if (trimmed.size() < kMinQuery)
        return QString();
    const int count = m_results.total;
    if (!m_searching)
        return count == 0 ? noMatchesFor(trimmed)
                          : filled(QStringLiteral("{n} resultados encontrados"), {{u"{n}", QString::number(count)}});
    if (count == 0)
        return passesSoFar();
    if (m_totalPasses == 0)
        return filled(QStringLiteral("{n} resultados…"), {{u"{n}", QString::number(count)}});
    return filled(QStringLiteral("{n} resultados… (buscando {d}/{t})"),
                  {{u"{n}", QString::number(count)},
                   {u"{d}", QString::number(m_passesDone)},
                   {u"{t}", QString::number(m_totalPasses)}});
}

QString SearchBodyPanel::emptyMessage() const
{
    if (m_searching)
        return passesSoFar();
    return noMatchesFor(m_query);
}

// The hint for a short query comes first, and an empty string means there are results to show
// instead.
QString SearchBodyPanel::touchMessage() const
{
    if (m_query.trimmed().size() < kMinQuery)
        return AppStrings::tr(QStringLiteral("Escribe al menos 2 letras"));
    if (!m_results.sections.isEmpty())
        return QString();
    if (m_searching)
        return AppStrings::tr(QStringLiteral("Buscando…"));
    return noMatchesFor(m_query);
}

QVariantMap SearchBodyPanel::keyboardTexts() const
{
    return {{QStringLiteral("title"), AppStrings::tr(QStringLiteral("Buscar"))},
            {QStringLiteral("placeholder"), AppStrings::tr(QStringLiteral("Buscar…"))},
            {QStringLiteral("hint"), AppStrings::tr(QStringLiteral("↑↓←→ teclado  •  ✓ ver resultados (mín. 2 letras)  •  Back → Inicio"))}};
}

// The lead keeps part of the previous rail in view. Rail 2 gives 2 * 148 - 40 = 256, or 200 when
// maxExtent is 200; rail 0 gives -40, raised to 0. A negative maxExtent counts as 0, since qBound
// needs its lower bound not to exceed the upper.
double SearchBodyPanel::railsScrollTarget(int railIndex, double maxExtent)
{
    return qBound(0.0, railIndex * kRailStep - kScrollLead, qMax(0.0, maxExtent));
}

// The same rule along a rail: card 3 gives 3 * 118 - 40 = 314, or 300 when maxExtent is 300.
double SearchBodyPanel::railScrollTarget(int itemIndex, double maxExtent)
{
    return qBound(0.0, itemIndex * kCardStep - kScrollLead, qMax(0.0, maxExtent));
}

} // namespace tesk
