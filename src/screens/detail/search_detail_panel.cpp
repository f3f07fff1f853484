/*
 * Holds the state behind a title's detail page: it gathers metadata, list and history status and a
 * film's resume point, and derives from them the texts and buttons the view shows. start()
 * connects to the stores and asks for the first data; their signals then update the members or go
 * straight on as changed(), on which the view reads the derived values again. m_open and m_covered
 * decide whether late answers still count and when the resume point is read again. markClosed()
 * ends that phase, once, whoever closes the page.
 */
#include "screens/detail/search_detail_panel.h"
#include "shell/root_playlist_index.h"

#include "shell/app/app_root.h"
#include "playlist/index/series_grouping.h"
#include "content/history/entry_ids.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "metadata/tmdb_enrichment_service.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "screens/detail/content_detail_launcher.h"
#include "playback/history/watch_history_repository.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/view_url.h"

#include <QTimer>

namespace tesk {

namespace {

// Blank text counts as missing, so a title of spaces does not hide the next choice.
bool detailHasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

SearchDetailPanel::SearchDetailPanel(M3UEntry entry, ViewSeries onViewSeries, Services services, QObject *parent)
    : PageController(parent),
      m_entry(std::move(entry)),
      m_onViewSeries(std::move(onViewSeries)),
      m_services(std::move(services))
{
}

SearchDetailPanel::~SearchDetailPanel()
{
    m_open = false;
}

PlaylistIndexReader &SearchDetailPanel::indexProvider() const
{
    // A service handed in wins over the process-wide one; the three accessors below follow the
    // same rule.
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}

TmdbEnrichmentService &SearchDetailPanel::enrichment() const
{
    return m_services.enrichment ? *m_services.enrichment : TmdbEnrichmentService::instance();
}

UserContentStateRepository &SearchDetailPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}

WatchHistoryRepository &SearchDetailPanel::watchHistory() const
{
    return m_services.watchHistory ? *m_services.watchHistory : WatchHistoryRepository::instance();
}

QUrl SearchDetailPanel::view() const
{
    return viewUrl(u"Tesk.Screens", u"SearchDetailPage");
}

void SearchDetailPanel::start()
{
    // A second run would connect every signal twice.
    if (m_started)
        return;
    m_started = true;
    const QList<int> all = seasons();
    // The entry's own season wins, then the first one listed. The 1 is for a series group that
    // lists no seasons at all.
    m_selectedSeason = m_entry.season.value_or(all.isEmpty() ? 1 : all.first());
    // Connected before fetchMetadata(), so an answer that arrives during that call is not missed.
    connect(&enrichment(), &TmdbEnrichmentService::changed, this, &SearchDetailPanel::onMetaUpdate);
    connect(&enrichment(), &TmdbEnrichmentService::lookupEnded, this, &SearchDetailPanel::onLookupEnded);
    // The list and history labels follow the store.
    connect(&userContent(), &UserContentStateRepository::changed, this, &SearchDetailPanel::changed);
    // So does the resume point while the page is on top: the player saves the position
    // as it closes, which lands after this page is back on top.
    connect(&watchHistory(), &WatchHistoryRepository::changed, this, [this] {
        // While another page covers this one nothing is read; setOnTop() catches up when it is
        // uncovered.
        if (m_open && !m_covered)
            refreshResumePoint();
    });
    if (AppRoot *root = AppRoot::instance())
        if (auto *language = root->services().find<LanguageController>())
            connect(language, &LanguageController::changed, this, &SearchDetailPanel::changed);
    fetchMetadata();
    refreshResumePoint();
    // Deferred to the event loop because the launcher calls start() before it pushes the page.
    // With `this` as context, the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] { emit focusRequested(); });
}

void SearchDetailPanel::markClosed()
{
    // Both the stack's popped signal and the end of the launcher's wait lead here; the test keeps
    // closed() to a single emission.
    if (!m_open)
        return;
    // Cleared besides disconnecting, because a resume lookup may still be waiting; it tests this
    // flag when it continues.
    m_open = false;
    disconnect(&enrichment(), nullptr, this, nullptr);
    disconnect(&userContent(), nullptr, this, nullptr);
    disconnect(&watchHistory(), nullptr, this, nullptr);
    emit closed();
}

void SearchDetailPanel::setOnTop(bool onTop)
{
    // Reads again just on the change from covered to top, typically after the player has closed.
    // Repeated calls with true do nothing more.
    if (onTop && m_covered && m_open)
        refreshResumePoint();
    m_covered = !onTop;
}

void SearchDetailPanel::close()
{
    // Marked closed before the view is told to go, so store signals arriving in between no longer
    // reach the page.
    markClosed();
    emit closeNow();
}

// --- Metadata ---------------------------------------------------------------------

QString SearchDetailPanel::metadataId() const
{
    return TmdbEnrichmentService::contentIdFor(m_entry);
}

void SearchDetailPanel::fetchMetadata()
{
    TmdbEnrichmentService &service = enrichment();
    const QString id = metadataId();
    // Metadata already known is shown at once, with no lookup queued and no loading state.
    if (std::optional<VisualMetadata> found = service.metadataFor(id)) {
        m_metadata = std::move(found);
        m_loading = false;
        emit changed();
        return;
    }
    // Set before the request, since an answer may arrive inside enqueueFetch() and clear it
    // through onMetaUpdate(); set afterwards, it would undo that.
    m_loading = true;
    service.enqueueFetch(m_entry, m_entry.section == ContentSection::movies, true);
    // Without a key, with the switch off or after an answer that came at once, no
    // lookup is left to wait for: the entry's own title shows.
    if (!m_metadata && !service.isLookupOpen(id))
        m_loading = false;
    emit changed();
}

void SearchDetailPanel::onMetaUpdate()
{
    if (!m_open)
        return;
    // The signal names no title, so the panel asks for its own id each time; while nothing is
    // stored for it, the call ends without effect.
    if (std::optional<VisualMetadata> found = enrichment().metadataFor(metadataId())) {
        m_metadata = std::move(found);
        m_loading = false;
        emit changed();
    }
}

void SearchDetailPanel::onLookupEnded(const QString &contentId)
{
    if (!m_open || contentId != metadataId())
        return;
    // Picks up a result first. If the lookup brought none, the flag is still set and the test
    // below clears it, so the page stops waiting and shows the entry's own data.
    onMetaUpdate();
    // Another lookup for the same id may still be open; then the loading state stays.
    if (m_loading && !enrichment().isLookupOpen(contentId)) {
        m_loading = false;
        emit changed();
    }
}

void SearchDetailPanel::refreshResumePoint()
{
    // A resume point exists for films alone here; other sections do not ask the history store.
    if (m_entry.section == ContentSection::movies)
        detach(loadResumeEntry(), "detail: resume point");
}

QCoro::Task<> SearchDetailPanel::loadResumeEntry()
{
    QPointer<SearchDetailPanel> self(this);
    const QString historyId = entryIdForSource(PlayableSource::fromM3UEntry(m_entry));
    std::optional<WatchHistoryEntry> found = co_await watchHistory().getEntry(historyId);
    // `self` has to be tested before m_open, which is a member of an object that may be gone after
    // the wait.
    if (!self || !m_open)
        co_return;
    // Assigned even when nothing was found, so the "Continuar" button disappears once its history
    // entry does.
    m_resumeEntry = std::move(found);
    m_resumeLoaded = true;
    emit changed();
}

// --- Derived state ----------------------------------------------------------------

bool SearchDetailPanel::isViewSeriesMode() const
{
    // A series entry without the callback is treated as playable and gets the play button instead.
    return m_entry.section == ContentSection::series && bool(m_onViewSeries);
}

std::optional<SeriesGroup> SearchDetailPanel::seriesGroup() const
{
    return ContentDetailLauncher::seriesGroupForEntry(m_entry, &indexProvider());
}

QList<int> SearchDetailPanel::seasons() const
{
    if (const std::optional<SeriesGroup> group = seriesGroup())
        return group->sortedSeasons();
    // For films, channels and series the index does not know: one season, the entry's own or 1, so
    // the list is not empty.
    return {m_entry.season.value_or(1)};
}

QString SearchDetailPanel::contentId() const
{
    // The id of the whole series, so any episode of it adds or removes the same list item.
    if (const std::optional<SeriesGroup> group = seriesGroup())
        return PinnedContentFilter::seriesId(*group);
    return TmdbEnrichmentService::contentIdFor(m_entry);
}

bool SearchDetailPanel::isInHistory() const
{
    const QStringList history = userContent().history();
    const QString id = contentId();
    const QString address = m_entry.url.toString().trimmed();
    for (const QString &item : history)
        if (item == id || (!address.isEmpty() && item == address))
            return true;
    return false;
}

bool SearchDetailPanel::isInMyList() const
{
    return userContent().isInMyList(contentId());
}

bool SearchDetailPanel::canResume() const
{
    return m_resumeEntry && m_resumeEntry->canResume();
}

QList<DetailAction> SearchDetailPanel::actions() const
{
    const ContentSection section = m_entry.section;
    const bool film = section == ContentSection::movies;
    const bool series = section == ContentSection::series;
    QList<DetailAction> list;
    // The order here is the order of the buttons. A film with a resume point gets play, resume,
    // external, addlist, remove_history, share; a live channel not yet watched gets play,
    // external, addlist, share.
    if (isViewSeriesMode())
        list << DetailAction{QStringLiteral("view_series"), AppStrings::tr(QStringLiteral("Ver serie")),
                             QStringLiteral("tv")};
    else
        list << DetailAction{QStringLiteral("play"), AppStrings::tr(QStringLiteral("Reproducir")),
                             QStringLiteral("play_arrow")};
    if (film && canResume())
        list << DetailAction{QStringLiteral("resume"), AppStrings::tr(QStringLiteral("Continuar")),
                             QStringLiteral("replay")};
    if (!series)
        list << DetailAction{QStringLiteral("external"), AppStrings::tr(QStringLiteral("Abrir externo")),
                             QStringLiteral("open_in_new")};
    const bool listed = isInMyList();
    list << DetailAction{QStringLiteral("addlist"),
                         AppStrings::tr(listed ? QStringLiteral("Quitar de lista") : QStringLiteral("Añadir a lista")),
                         listed ? QStringLiteral("playlist_remove") : QStringLiteral("playlist_add")};
    const bool watched = isInHistory();
    // Films and series have this button even without history, then labelled "Sin historial"; other
    // sections get it once watched.
    if (film || series || watched)
        list << DetailAction{QStringLiteral("remove_history"),
                             AppStrings::tr(watched ? QStringLiteral("Quitar historial") : QStringLiteral("Sin historial")),
                             watched ? QStringLiteral("history_toggle_off") : QStringLiteral("history")};
    list << DetailAction{QStringLiteral("share"), AppStrings::tr(QStringLiteral("Compartir")), QStringLiteral("share")};
    return list;
}

// --- What the view shows --------------------------------------------------------------

QString SearchDetailPanel::title() const
{
    // The metadata title wins, then the series title, then the entry's name, which is returned
    // even if blank.
    if (m_metadata && detailHasText(m_metadata->title))
        return *m_metadata->title;
    if (detailHasText(m_entry.seriesTitle))
        return *m_entry.seriesTitle;
    return m_entry.name;
}

QString SearchDetailPanel::runtimeText(int minutes)
{
    // 59 gives "59m", 60 gives "1h 0m" and 135 gives "2h 15m".
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    return QString::number(minutes / 60) + QStringLiteral("h ") + QString::number(minutes % 60) + QLatin1Char('m');
}

QStringList SearchDetailPanel::facts() const
{
    QStringList out;
    // A rating of 0 is left out like a missing one; 8 shows as "★ 8.0".
    if (m_metadata && m_metadata->rating && *m_metadata->rating > 0)
        out << QStringLiteral("★ ") + QString::number(*m_metadata->rating, 'f', 1);
    // The metadata's year is text and wins; the entry's own number is the fallback.
    if (m_metadata && detailHasText(m_metadata->year))
        out << m_metadata->year->trimmed();
    else if (m_entry.year)
        out << QString::number(*m_entry.year);
    // Running time is left out for series, whatever the metadata holds.
    if (m_entry.section != ContentSection::series && m_metadata && m_metadata->runtimeMinutes
        && *m_metadata->runtimeMinutes > 0)
        out << runtimeText(int(*m_metadata->runtimeMinutes));
    return out;
}

QStringList SearchDetailPanel::genres() const
{
    // mid() returns the whole list when it has fewer than kMaxGenres items.
    return m_metadata ? m_metadata->genres.mid(0, kMaxGenres) : QStringList();
}

QString SearchDetailPanel::overview() const
{
    return m_metadata && detailHasText(m_metadata->overview) ? *m_metadata->overview : QString();
}

QString SearchDetailPanel::backdrop() const
{
    if (!m_metadata)
        return {};
    if (detailHasText(m_metadata->backdropUrl))
        return *m_metadata->backdropUrl;
    if (detailHasText(m_metadata->fanartBackdropUrl))
        return *m_metadata->fanartBackdropUrl;
    return {};
}

bool SearchDetailPanel::seasonsShown() const
{
    // Needs at least two seasons to choose from, and no view-series action, since that leads to
    // the Series section instead.
    return m_entry.section == ContentSection::series && !m_onViewSeries && seasons().size() >= 2;
}

QStringList SearchDetailPanel::seasonLabels() const
{
    QStringList labels;
    // The number goes in after translation, so a translated text can place {n} where it likes;
    // season 3 gives "T3" in the source text.
    for (int season : seasons())
        labels << AppStrings::tr(QStringLiteral("T{n}")).replace(QStringLiteral("{n}"), QString::number(season));
    return labels;
}

int SearchDetailPanel::selectedSeasonIndex() const
{
    // indexOf() gives -1 for a season not listed, held to 0 here. With seasons 1, 2, 4, a selected
    // 4 gives 2 and a selected 3 gives 0.
    return qMax(0, int(seasons().indexOf(m_selectedSeason)));
}

QVariantList SearchDetailPanel::actionList() const
{
    QVariantList out;
    for (const DetailAction &action : actions())
        out << QVariantMap{{QStringLiteral("id"), action.id},
                           {QStringLiteral("label"), action.label},
                           {QStringLiteral("icon"), action.icon}};
    return out;
}

int SearchDetailPanel::shownFocusedAction() const
{
    // The list can shrink while an action has the focus, for instance when the resume point goes:
    // index 5 with five actions left becomes 4. The list always holds at least three actions, so
    // the upper bound is not negative.
    return qBound(0, m_focusedAction, int(actions().size()) - 1);
}

QString SearchDetailPanel::hint() const
{
    // The season keys are mentioned just when the season row is shown.
    return seasonsShown() ? AppStrings::tr(QStringLiteral("↑↓ temporada  •  ←→ acciones  •  OK  •  Back"))
                          : AppStrings::tr(QStringLiteral("←→ acciones  •  OK ejecutar  •  Back volver"));
}

QVariantMap SearchDetailPanel::texts() const
{
    return {{QStringLiteral("seasons"), AppStrings::tr(QStringLiteral("Temporadas"))},
            {QStringLiteral("back"), AppStrings::tr(QStringLiteral("Atrás"))}};
}

QString SearchDetailPanel::unavailableTitle(ContentSection section)
{
    switch (section) {
    case ContentSection::movies:
        return AppStrings::tr(QStringLiteral("Película no disponible"));
    case ContentSection::series:
        return AppStrings::tr(QStringLiteral("Serie no disponible"));
    case ContentSection::radio:
        return AppStrings::tr(QStringLiteral("Radio no disponible"));
    case ContentSection::live:
    // Shares the channel text after the switch with `live`; that return also serves any value
    // without a case of its own.
    case ContentSection::channels247:
        break;
    }
    return AppStrings::tr(QStringLiteral("Canal sin señal en este momento"));
}

} // namespace tesk
