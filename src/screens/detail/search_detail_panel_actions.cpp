/*
 * Turns remote keys and taps on the detail page into work: moving along the seasons and the action
 * row, starting playback, changing the user's list and history. Keys and taps meet in
 * runFocusedAction(), which passes an id to runAction(); playback then goes through playEntry(),
 * and for a series playSeries(), to startPlayer(). Repository work and the player run as detached
 * coroutines, so a key press does not wait for their end. After a co_await the page may be closed
 * or destroyed, so it is checked before it is touched again.
 */
#include "screens/detail/search_detail_panel.h"

#include "shell/app/app_root.h"
#include "content/history/entry_ids.h"
#include "platform/i18n/app_strings.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "screens/detail/error_notice_dialog.h"
#include "screens/detail/vod_launch.h"
#include "playback/history/watch_history_repository.h"

#include <QDebug>

namespace tesk {

namespace {

using std::chrono::milliseconds;

// A free function rather than a member, because the page can be destroyed while the player is
// open: the QPointer then reads null and no signal is sent. The `play` parameter lives in this
// coroutine's frame until the player closes, which keeps a lambda's captures alive for the
// coroutine it returned.
QCoro::Task<> playThenRefocus(std::function<QCoro::Task<>(PlayableSource, QList<PlayableSource>, int)> play,
                              PlayableSource source, QList<PlayableSource> queue, int queueIndex,
                              QPointer<SearchDetailPanel> page)
{
    QCoro::Task<> playing = play(std::move(source), std::move(queue), queueIndex);
    co_await std::move(playing);
    if (page && page->isOpen())
        emit page->focusRequested();
}

// The media play keys act as OK does: they run the focused action, whichever it is, and do not
// force playback.
bool isMediaPlay(int key)
{
    return key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay;
}

} // namespace

bool SearchDetailPanel::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return false;
    using A = KeyInput::Action;
    if (input.action == A::Back) {
        close();
        return true;
    }
    // While the seasons are shown, Up and Down are consumed even at the first and last season, so
    // they never leave the page from there.
    if (seasonsShown() && (input.action == A::Up || input.action == A::Down)) {
        const QList<int> all = seasons();
        const int at = int(all.indexOf(m_selectedSeason));
        const int next = input.action == A::Up ? at - 1 : at + 1;
        if (at >= 0 && next >= 0 && next < all.size())
            selectSeason(next);
        return true;
    }
    const int count = int(actions().size());
    if (input.action == A::Left || input.action == A::Right) {
        // The index is only ever clamped where it is read: a list that shrinks and
        // grows again finds the same chip.
        if (input.action == A::Left && m_focusedAction > 0)
            m_focusedAction = qMin(m_focusedAction, count - 1) - 1;
        else if (input.action == A::Right && m_focusedAction < count - 1)
            ++m_focusedAction;
        emit changed();
        return true;
    }
    if (input.action == A::Ok || isMediaPlay(input.key)) {
        runFocusedAction();
        return true;
    }
    return false;
}

// The focus moves before the run because runFocusedAction() reads m_focusedAction, not the tapped
// index.
void SearchDetailPanel::tapAction(int index)
{
    if (index < 0 || index >= actions().size())
        return;
    if (index != m_focusedAction) {
        m_focusedAction = index;
        emit changed();
    }
    runFocusedAction();
}

// The list is rebuilt here and the index clamped to it: with a stored index of 5 and four actions
// left, the action at 3 runs.
void SearchDetailPanel::runFocusedAction()
{
    const QList<DetailAction> list = actions();
    if (!list.isEmpty())
        runAction(list[qBound(0, m_focusedAction, int(list.size()) - 1)].id);
}

// Takes a position in seasons(), not a season number: with seasons 1 and 3, index 1 selects season
// 3.
void SearchDetailPanel::selectSeason(int index)
{
    const QList<int> all = seasons();
    if (index < 0 || index >= all.size() || all[index] == m_selectedSeason)
        return;
    m_selectedSeason = all[index];
    emit changed();
}

// The ids must match those that actions() hands out; an unknown id does nothing.
void SearchDetailPanel::runAction(const QString &id)
{
    if (id == QLatin1String("view_series")) {
        if (m_onViewSeries)
            m_onViewSeries();
    } else if (id == QLatin1String("play")) {
        playEntry(true, milliseconds(0));
    } else if (id == QLatin1String("resume")) {
        detach(playResume(), "detail: resume");
    } else if (id == QLatin1String("external")) {
        std::function<bool(const QString &)> open = m_services.openExternal ? m_services.openExternal
                                                                            : &openExternalAddress;
        open(m_entry.url);
    } else if (id == QLatin1String("addlist")) {
        detach(toggleMyList(), "detail: my list");
    } else if (id == QLatin1String("remove_history")) {
        detach(removeFromHistory(), "detail: history");
    } else if (id == QLatin1String("share")) {
        showSnack(QStringLiteral("Función compartir próximamente"));
    }
}

// Reads the history again instead of trusting m_resumeEntry, so the position is the one stored at
// the moment of the press. No entry, one that cannot be resumed and a position of zero all end in
// the same notice.
QCoro::Task<> SearchDetailPanel::playResume()
{
    QPointer<SearchDetailPanel> self(this);
    const QString historyId = entryIdForSource(PlayableSource::fromM3UEntry(m_entry));
    const std::optional<WatchHistoryEntry> found = co_await watchHistory().getEntry(historyId);
    if (!self || !m_open)
        co_return;
    const milliseconds position = found && found->canResume() ? found->position : milliseconds(0);
    if (position > milliseconds(0))
        playEntry(false, position);
    else
        showSnack(QStringLiteral("No hay punto de reanudación guardado"));
}

void SearchDetailPanel::playEntry(bool explicitStart, milliseconds position)
{
    // A position above zero counts as a given start even when the caller passes false, as
    // playResume() does.
    const bool startGiven = explicitStart || position > milliseconds(0);
    try {
        // With a view-series action set, a series entry skips this branch and plays its own
        // address as a single title.
        if (m_entry.section == ContentSection::series && !m_onViewSeries) {
            playSeries(startGiven, position);
            return;
        }
        if (m_entry.url.toString().trimmed().isEmpty()) {
            showErrorDialog();
            return;
        }
        const PlayableSource source = PlayableSource::fromM3UEntry(m_entry).copyWith(startGiven, position);
        if (!source.isValid()) {
            showErrorDialog();
            return;
        }
        // Detached, so the player's start does not wait for the history write to finish.
        detach(userContent().addToHistory(contentId()), "detail: history");
        startPlayer(source, {}, 0);
    } catch (const std::exception &error) {
        qWarning().noquote() << "[Tesk][Detail] playback failed:" << error.what();
        showErrorDialog();
    }
}

void SearchDetailPanel::playSeries(bool explicitStart, milliseconds position)
{
    const std::optional<SeriesGroup> group = seriesGroup();
    // `selected` points into the local `group`, which therefore has to outlive its use.
    const SeasonEpisodes *selected = group ? group->seasons.find(m_selectedSeason) : nullptr;
    if (!selected || selected->isEmpty()) {
        showErrorDialog();
        return;
    }
    M3UEntryList whole;
    for (int season : group->sortedSeasons())
        for (const M3UEntry &episode : *group->seasons.find(season))
            whole.append(episode);
    // The queue spans the whole series as soon as other seasons add episodes: with 10 selected out
    // of 24, all 24 are queued in season order. With one season, that season is the queue.
    const M3UEntryList playList = selected->size() < whole.size() ? whole : selected->toList();

    QList<PlayableSource> sources;
    sources.reserve(playList.size());
    for (const M3UEntry &episode : playList)
        sources << PlayableSource::fromM3UEntry(episode);
    // Playlists often give no tvg id: an empty id matches nothing, the address decides.
    int start = -1;
    if (!m_entry.id.isEmpty())
        for (int i = 0; i < playList.size() && start < 0; ++i)
            if (playList[i].id == m_entry.id)
                start = i;
    if (!m_entry.url.isEmpty())
        for (int i = 0; i < playList.size() && start < 0; ++i)
            if (playList[i].url == m_entry.url)
                start = i;
    // No match leaves -1, which becomes 0. That index is valid because the selected season was
    // checked not to be empty, so the queue has at least one episode.
    start = qMax(start, 0);
    sources[start] = sources[start].copyWith(explicitStart, position);
    detach(userContent().addToHistory(contentId()), "detail: history");
    // Copied after the start position is set, so the source and its place in the queue agree. The
    // other episodes keep their own start values.
    const PlayableSource first = sources[start];
    startPlayer(first, sources.size() >= 2 ? sources : QList<PlayableSource>(), start);
}

void SearchDetailPanel::startPlayer(PlayableSource source, QList<PlayableSource> queue, int queueIndex)
{
    // A copy, since it is moved into the coroutine below and m_services.play must stay usable for
    // the next start.
    std::function<QCoro::Task<>(PlayableSource, QList<PlayableSource>, int)> play = m_services.play;
    if (!play)
        return;
    detach(playThenRefocus(std::move(play), std::move(source), std::move(queue), queueIndex, this), "detail: player");
}

QCoro::Task<> SearchDetailPanel::toggleMyList()
{
    QPointer<SearchDetailPanel> self(this);
    UserContentStateRepository &lists = userContent();
    // Taken before the wait, so the same id is toggled and then looked up for the notice.
    const QString id = contentId();
    co_await lists.toggleMyList(id);
    if (!self || !m_open)
        co_return;
    showSnack(lists.isInMyList(id) ? QStringLiteral("Añadido a Mi Lista") : QStringLiteral("Quitado de Mi Lista"));
}

QCoro::Task<> SearchDetailPanel::removeFromHistory()
{
    QPointer<SearchDetailPanel> self(this);
    UserContentStateRepository &lists = userContent();
    const QString id = contentId();
    const QString address = m_entry.url.toString().trimmed();
    // A title may be recorded under its content id or under its address; it counts as absent when
    // neither is there.
    if (!lists.isInHistory(id) && (address.isEmpty() || !lists.isInHistory(address))) {
        showSnack(QStringLiteral("Este título no está en tu historial"));
        co_return;
    }
    co_await lists.removeFromHistory(id);
    // Works on locals alone, so closing the page between the two removals does not stop the
    // second.
    if (!address.isEmpty())
        co_await lists.removeFromHistory(address);
    if (!self || !m_open)
        co_return;
    showSnack(QStringLiteral("Eliminado del historial"));
}

void SearchDetailPanel::showErrorDialog()
{
    DialogHost *dialogs = m_services.dialogs;
    if (!dialogs && AppRoot::instance())
        dialogs = AppRoot::instance()->dialogs();
    detach(showErrorNotice(dialogs, unavailableTitle(m_entry.section),
                           AppStrings::tr(QStringLiteral("Intenta más tarde o verifica tu conexión")),
                           AppStrings::tr(QStringLiteral("Entendido"))),
           "detail: error dialog");
}

// Takes the untranslated Spanish text and translates it here, so callers must not translate it
// first.
void SearchDetailPanel::showSnack(const QString &spanishText)
{
    if (!m_open)
        return;
    SnackBarHost *snacks = m_services.snackBars;
    if (!snacks && AppRoot::instance())
        snacks = AppRoot::instance()->snackBars();
    if (snacks)
        snacks->show(AppStrings::tr(spanishText), kSnackMs);
}

} // namespace tesk
