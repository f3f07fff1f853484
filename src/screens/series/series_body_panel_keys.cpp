/*
 * Turns remote keys and taps into focus moves, page openings and playback on the two levels of the
 * series section. `handleKey` offers a key to the view state first, then to Back, then to the
 * handler of the current level; taps set the same position fields and end in the same launch and
 * action methods. On the seasons level those fields change first, then `syncSeasonRows` and
 * `changed` bring the view up to date. Pages, the player and list changes run as detached
 * coroutines, so the panel or its list may be gone or replaced by the time they go on.
 */
#include "screens/series/series_body_panel.h"

#include "shell/app/app_root.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/card_grid.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "screens/detail/content_detail_launcher.h"
#include "screens/detail/vod_launch.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QTimer>

namespace tesk {

namespace {

// The strings and guarded pointers come by value because the coroutine goes on after its caller
// has returned. `lists` is a plain pointer, so the repository must outlive the toggle. If the
// panel closes meanwhile, the toggle still stands and just the message is dropped.
QCoro::Task<> toggleListThenSay(UserContentStateRepository *lists, QString id, QString title,
                                QPointer<SnackBarHost> snacks, QPointer<SeriesBodyPanel> panel)
{
    co_await lists->toggleMyList(id);
    if (!panel || !snacks)
        co_return;
    // Read after the toggle, so the message tells the outcome: a series that was not in the list
    // is in it now and gives "Añadido".
    QString said = lists->isInMyList(id) ? AppStrings::tr(QStringLiteral("Añadido a lista: {n}"))
                                         : AppStrings::tr(QStringLiteral("Quitado de lista: {n}"));
    snacks->show(said.replace(QStringLiteral("{n}"), title), SeriesBodyPanel::kSnackMs);
}

QCoro::Task<> focusAgainLater(QPointer<SeriesBodyPanel> panel, qint64 afterMs)
{
    // Ends with the panel: a screen closed (or a program ended) within the delay leaves
    // no frame parked on the clock.
    const bool waited = co_await Clock::instance().sleepUnlessGoneMs(panel.data(), afterMs);
    // The body can lose the focus during the wait; asking then would pull it back from where the
    // user went.
    if (waited && panel && panel->bodyFocused())
        emit panel->focusRequested();
}

} // namespace

SnackBarHost *SeriesBodyPanel::snackBars() const
{
    // A host given in the services wins over the root's. Without a root the result is null, which
    // callers have to check.
    if (m_services.snackBars)
        return m_services.snackBars;
    return AppRoot::instance() ? AppRoot::instance()->snackBars() : nullptr;
}

void SeriesBodyPanel::showSnack(const QString &text) const
{
    if (SnackBarHost *host = snackBars())
        host->show(text, kSnackMs);
}

// Asks up to three times: on the next turn of the event loop, after 400 ms and after 900 ms. Each
// request checks the body focus again, so the later ones do nothing once the user has left the
// body.
void SeriesBodyPanel::grabBodyFocus()
{
    // The screen may be built while the shell still moves its focus: ask again later.
    QTimer::singleShot(0, this, [self = QPointer<SeriesBodyPanel>(this)] {
        if (self && self->bodyFocused())
            emit self->focusRequested();
    });
    detach(focusAgainLater(this, 400), "series: focus");
    detach(focusAgainLater(this, 900), "series: focus");
}

SeasonEpisodePosition SeriesBodyPanel::initialSeasonEp() const
{
    const std::optional<SeriesResumeTarget> target = resumeTarget();
    if (!target)
        return {};
    return {target->seasonPosition, target->episodePosition};
}

// Works on the active series, so callers coming from the grid set the grid position first. All
// fields are set before the signals go out, so a slot never reads the new level with the old
// episode position.
void SeriesBodyPanel::enterSeries()
{
    const SeasonEpisodePosition start = initialSeasonEp();
    m_seasonPos = start.season;
    m_episodePos = start.episode;
    m_detailFocus = DetailFocus::episodes;
    m_action = 0;
    m_level = Level::seasons;
    syncSeasonRows();
    emit changed();
    emit heroChanged();
    if (const auto series = activeSeries())
        PerfLog::_emit(QStringLiteral("SERIES seasons shown n=") + QString::number(series->sortedSeasons().size()));
}

// The title must match exactly, case included, and the first of several equal titles wins.
int SeriesBodyPanel::positionOf(const QString &title) const
{
    for (int i = 0; i < m_model.count(); ++i)
        if (m_model.seriesAt(i)->title == title)
            return i;
    return -1;
}

// Shows the seasons of the series whose key the playlist index holds as active. Does nothing until
// the body has the focus and the list has arrived, so it has to be called again after either
// changes.
void SeriesBodyPanel::applyPendingSeriesSelection()
{
    if (!bodyFocused() || m_nav->openType() != ContentType::series || m_model.count() == 0)
        return;
    const std::optional<QString> key = indexProvider().state().activeSeriesKey;
    if (!key)
        return;
    int target = -1;
    // Titles are trimmed and lowercased before the comparison, the key is taken as it is: the
    // title " Dark " matches the key "dark". The loop ends at the first match.
    for (int i = 0; i < m_model.count() && target < 0; ++i)
        if (m_model.seriesAt(i)->title.trimmed().toLower() == *key)
            target = i;
    // With the seasons of that series already on screen, entering again would throw the user back
    // from the chosen episode to the starting one.
    if (target < 0 || (target == m_grid && m_level == Level::seasons))
        return;
    setGrid(target);
    enterSeries();
    grabBodyFocus();
}

void SeriesBodyPanel::openSeriesDetail(int position)
{
    const SeriesGroup *series = m_model.seriesAt(position);
    if (!series)
        return;
    QPointer<SeriesBodyPanel> self(this);
    // The series is found again by its title when the page asks: what the page changes
    // (the list, the history) can reload the grid meanwhile, and a position noted now
    // would then name another series.
    std::function<void()> viewSeries = [self, title = series->title] {
        if (!self)
            return;
        const int at = self->positionOf(title);
        // A reload may have dropped the series; the grid then stays as it is.
        if (at < 0)
            return;
        self->setGrid(at);
        self->enterSeries();
    };
    // A copy, since it is moved into the coroutine below and the service must remain usable for
    // the next opening.
    std::function<QCoro::Task<>(SeriesGroup, std::function<void()>)> open = m_services.openSeries;
    if (!open) {
        // The detail page's "Ver serie" closes the page and shows the seasons here,
        // rather than taking the user to the Series section as other screens do.
        open = [pages = QPointer<PageHost>(m_services.pages), nav = m_nav,
                detail = m_services.detail](SeriesGroup group, std::function<void()> view) {
            return ContentDetailLauncher::openSeries(
                    pages, nav, std::move(group),
                    [pages, view = std::move(view)] { ContentDetailLauncher::enterSeriesInPlace(pages, view); }, detail);
        };
    }
    detach(openThenRefocus(self, std::move(open), *series, std::move(viewSeries)), "series: detail page");
}

void SeriesBodyPanel::launchEpisode(const M3UEntryList &episodes, int position)
{
    if (episodes.isEmpty())
        return;
    // The queue is made before the history changes: a change can bring a new list at
    // once, which frees the series `series` points into.
    const SeriesGroup *series = activeSeries();
    const EpisodeQueue queue = episodeQueueFor(series, episodes, position);
    // The id is worked out before the history call starts, and `series` is not read after it.
    if (series)
        detach(userContent().addToHistory(PinnedContentFilter::seriesId(*series)), "series: history");
    QList<PlayableSource> sources;
    for (const M3UEntry &entry : queue.entries)
        sources << PlayableSource::fromM3UEntry(entry);
    // Copied out because `sources` may be cleared next and is moved away later. With one episode
    // the player gets that source, an empty queue and index 0.
    const PlayableSource chosen = sources[queue.position];
    int queueIndex = queue.position;
    // A single episode plays without a queue.
    if (sources.size() < 2) {
        sources.clear();
        queueIndex = 0;
    }
    std::function<QCoro::Task<>(PlayableSource, QList<PlayableSource>, int)> play =
            m_services.play ? m_services.play : &vodPlay;
    detach(openThenRefocus(QPointer<SeriesBodyPanel>(this), std::move(play), chosen, std::move(sources), queueIndex),
           "series: player");
}

// `position` counts the action buttons from 0 to `kActionCount` - 1; other values do nothing.
void SeriesBodyPanel::executeDetailAction(int position)
{
    const SeriesGroup *active = activeSeries();
    if (!active)
        return;
    // The actions work on a copy: a change of the history or the list can bring a new
    // list at once (a series opened from another screen is reloaded alone), which frees
    // the series `active` points into while the action still reads it.
    const SeriesGroup series = *active;
    const QString seriesId = PinnedContentFilter::seriesId(series);
    const QList<int> seasons = series.sortedSeasons();
    switch (position) {
    case 0: {
        // Resumes where the watch history points, or else plays the first episode of the first
        // season in sorted order.
        if (const std::optional<SeriesResumeTarget> target = resumeTarget()) {
            launchEpisode(target->seasonEpisodes, target->episodePosition);
        } else if (!seasons.isEmpty()) {
            launchEpisode(series.seasons.find(seasons.first())->toList(), 0);
        }
        break;
    }
    case 1: {
        // The season list is tested first, as `first()` must not be called on an empty list; a
        // season can also be there without episodes.
        if (seasons.isEmpty() || series.seasons.find(seasons.first())->isEmpty())
            break;
        const QString address = series.seasons.find(seasons.first())->first().url;
        // Silent when the address cannot be opened.
        if (m_services.openExternal)
            m_services.openExternal(address);
        else
            openExternalAddress(address);
        break;
    }
    case 2:
        showSnack(AppStrings::tr("Trailer no disponible para esta serie"));
        break;
    case 3:
        detach(toggleListThenSay(&userContent(), seriesId, series.title, snackBars(), this), "series: my list");
        break;
    case 4:
        detach(userContent().removeFromHistory(seriesId), "series: history removal");
        showSnack(AppStrings::tr("Eliminado del historial") + QStringLiteral(": ") + series.title);
        break;
    default:
        break;
    }
}

bool SeriesBodyPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat() || !bodyFocused())
        return false;
    // A value means the view state has settled the key, handled or not; an empty result passes it
    // on.
    if (const std::optional<bool> handled =
                m_viewState.keyWithoutCards(input, m_model.count(), *m_nav, [this] { retry(); }))
        return *handled;
    // Taken before the level handlers, which have no case for Back and would report it as not
    // handled.
    if (input.action == KeyInput::Action::Back)
        return handleBack();
    return m_level == Level::grid ? gridKeys(input) : seasonKeys(input);
}

// A return point goes first on both levels, so Back from a series opened elsewhere skips the grid.
// Without one, the seasons give way to the grid, and on the grid false leaves the key to the
// caller.
bool SeriesBodyPanel::handleBack()
{
    if (m_nav->hasReturnPoint()) {
        m_nav->handleBack();
        return true;
    }
    if (m_level == Level::grid)
        return false;
    setLevel(Level::grid);
    // Put off to the next turn of the event loop, so the jump is requested after the level change
    // has been delivered to its direct listeners.
    QTimer::singleShot(0, this, [self = QPointer<SeriesBodyPanel>(this)] {
        if (self)
            emit self->jumpToFocused();
    });
    return true;
}

bool SeriesBodyPanel::gridKeys(const KeyInput &input)
{
    if (input.action == KeyInput::Action::Ok) {
        openSeriesDetail(m_grid);
        return true;
    }
    // The position is set before the scroll request, so whoever answers the signal reads the new
    // `gridIndex`.
    return followGridArrow(input.action, m_grid, m_model.count(), kColumns, *m_nav, [this](int next) {
        setGrid(next);
        emit scrollRequested();
        prefetchForFocus();
    });
}

// The focus moves through three zones from top to bottom: hero text, action buttons, episodes.
// False means the key has no use in the current zone.
bool SeriesBodyPanel::seasonKeys(const KeyInput &input)
{
    const SeriesGroup *series = activeSeries();
    if (!series)
        return false;
    const auto apply = [this] {
        syncSeasonRows();
        emit changed();
    };
    switch (m_detailFocus) {
    case DetailFocus::episodes: {
        const SeasonNavigation navigation(*series);
        const SeasonEpisodePosition at{m_seasonPos, m_episodePos};
        std::optional<SeasonEpisodePosition> next;
        switch (input.action) {
        case KeyInput::Action::Up:
            next = navigation.up(at);
            // No row above means the focus leaves the episodes for the buttons.
            if (!next) {
                m_detailFocus = DetailFocus::actionButtons;
                apply();
                return true;
            }
            break;
        case KeyInput::Action::Down:
            next = navigation.down(at);
            break;
        case KeyInput::Action::Right:
            next = navigation.right(at);
            break;
        case KeyInput::Action::Left:
            next = navigation.left(at);
            break;
        case KeyInput::Action::Ok:
            launchEpisode(activeEpisodes(), m_episodePos);
            return true;
        default:
            return false;
        }
        // Without a target nothing moves, but the key still counts as handled.
        if (next) {
            m_seasonPos = next->season;
            m_episodePos = next->episode;
            apply();
        }
        return true;
    }
    case DetailFocus::actionButtons:
        switch (input.action) {
        case KeyInput::Action::Left:
            if (m_action > 0)
                --m_action;
            break;
        case KeyInput::Action::Right:
            // Stops at the last button without wrapping: at 4, 4 + 1 < 5 fails and the index
            // stays.
            if (m_action + 1 < kActionCount)
                ++m_action;
            break;
        case KeyInput::Action::Up:
            m_detailFocus = DetailFocus::heroText;
            break;
        case KeyInput::Action::Down:
            m_detailFocus = DetailFocus::episodes;
            // Coming down lands on the very first episode, even if Up had left from the fourth
            // one.
            m_seasonPos = 0;
            m_episodePos = 0;
            break;
        case KeyInput::Action::Ok:
            executeDetailAction(m_action);
            return true;
        default:
            return false;
        }
        apply();
        return true;
    case DetailFocus::heroText:
        if (input.action != KeyInput::Action::Down)
            return false;
        m_detailFocus = DetailFocus::actionButtons;
        // Coming from above starts at the first button, while Up from the episodes keeps the last
        // `m_action`.
        m_action = 0;
        apply();
        return true;
    }
    return false;
}

void SeriesBodyPanel::tapCard(int position)
{
    // Ignores a position the current list does not have.
    if (!m_model.seriesAt(position))
        return;
    setGrid(position);
    openSeriesDetail(position);
}

void SeriesBodyPanel::tapEpisode(int seasonNumber, int episodePosition)
{
    const SeriesGroup *series = activeSeries();
    if (!series)
        return;
    // The card gives a season number, the panel keeps a position in the sorted seasons: with
    // seasons 1, 2 and 4, number 4 becomes position 2. An unknown number gives -1 and the tap is
    // dropped.
    const int seasonPos = int(series->sortedSeasons().indexOf(seasonNumber));
    if (seasonPos < 0)
        return;
    m_seasonPos = seasonPos;
    m_episodePos = episodePosition;
    syncSeasonRows();
    emit changed();
    launchEpisode(activeEpisodes(), m_episodePos);
}

void SeriesBodyPanel::tapAction(int position)
{
    if (!isSeasonsLevel() || position < 0 || position >= kActionCount || !activeSeries())
        return;
    m_detailFocus = DetailFocus::actionButtons;
    m_action = position;
    syncSeasonRows();
    emit changed();
    executeDetailAction(m_action);
}

} // namespace tesk
