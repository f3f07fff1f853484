/*
 * Turns remote keys, card taps and parental changes into actions on the radio grid: moving the
 * focus, starting or stopping a station, changing favourites and clearing history entries. Keys
 * and taps first resolve a position to a station, so a position without one leads to no action.
 * Favourite and history changes run as detached coroutines with their own copy of the station, and
 * test the panel before showing a message. What is playing lives in m_nowPlaying, the model's
 * playing address and m_player: playStation sets them and stopPlaying clears all three.
 */
#include "screens/radio/radio_body_panel.h"

#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/card_grid.h"
#include "shell/navigation/ok_hold.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/favorite_toggle.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "screens/detail/vod_launch.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

namespace {

// The station is taken by value because the coroutine resumes after its caller has returned, when
// a reference into the grid's list might no longer hold. The repository and the cache are raw
// pointers and have to outlive the wait.
QCoro::Task<> toggleMyListEntry(UserContentStateRepository *lists, FavoriteEntryCache *cache, M3UEntry station,
                                QPointer<SnackBarHost> snackBars, QPointer<RadioBodyPanel> panel)
{
    const bool favorite = co_await toggleFavoriteEntry(station, *lists, *cache);
    // Shown as written, whatever the interface language.
    if (panel && snackBars)
        snackBars->show((favorite ? QStringLiteral("★ Añadido a Favoritos: ") : QStringLiteral("Quitado de Favoritos: "))
                                + station.name,
                        RadioBodyPanel::kSnackMs);
}

QCoro::Task<> removeHistoryEntry(UserContentStateRepository *lists, M3UEntry station,
                                 QPointer<SnackBarHost> snackBars, QPointer<RadioBodyPanel> panel)
{
    // Tested first, so a station that is not in the history gets its own message instead of a
    // confirmation of a removal that did not happen.
    if (!lists->isInHistory(station.url)) {
        if (panel && snackBars)
            snackBars->show(AppStrings::tr("Esta emisora no está en tu historial"), RadioBodyPanel::kSnackMs);
        co_return;
    }
    co_await lists->removeFromHistory(station.url);
    // Both pointers are read after the wait because the panel or the snack bar host may have gone
    // meanwhile; the removal stands either way.
    if (panel && snackBars)
        snackBars->show(AppStrings::tr("Eliminado del historial") + QStringLiteral(": ") + station.name,
                        RadioBodyPanel::kSnackMs);
}

SnackBarHost *rootSnackBars()
{
    return AppRoot::instance() ? AppRoot::instance()->snackBars() : nullptr;
}

} // namespace

// True means the key is used up; false leaves it to the shell.
bool RadioBodyPanel::handleKey(const KeyInput &input)
{
    if (!bodyFocused())
        return false;
    if (m_view == QLatin1String("error")) {
        // The retry button has the focus; everything else is the shell's.
        if (input.action == KeyInput::Action::Ok && input.isDown()) {
            retry();
            return true;
        }
        return false;
    }
    if (m_view != QLatin1String("stations"))
        return false;

    // Ok reaches the hold detector in every phase, so this has to stand before the test that drops
    // key releases. It is used up even when no tap results.
    if (input.action == KeyInput::Action::Ok) {
        if (m_okHold->tapped(input))
            if (const M3UEntry *station = stationAtSafe(m_focused))
                playStation(*station);
        return true;
    }
    if (!input.isDownOrRepeat())
        return false;
    if (followGridArrow(input.action, m_focused, stationCount(), kColumns, *m_nav,
                        [this](int position) { moveTo(position); }))
        return true;
    if (input.key == Qt::Key_Menu) {
        if (const M3UEntry *station = stationAtSafe(m_focused))
            toggleFavorite(*station);
        // Used up even when the grid has no station at the focus, so the shell does not act on it.
        return true;
    }
    if (input.key == Qt::Key_Info) {
        if (const M3UEntry *station = stationAtSafe(m_focused))
            removeFromHistory(*station);
        return true;
    }
    return false;
}

// The scroll request goes out even for an unchanged position, which lets a focused card that was
// scrolled away come back into view.
void RadioBodyPanel::moveTo(int position)
{
    if (position != m_focused) {
        m_focused = position;
        emit focusedIndexChanged();
    }
    emit scrollRequested();
}

void RadioBodyPanel::onOkHeld()
{
    if (const M3UEntry *station = stationAtSafe(m_focused))
        toggleFavorite(*station);
}

void RadioBodyPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    emit changed();
}

void RadioBodyPanel::tapCard(int position)
{
    const M3UEntry *station = stationAtSafe(position);
    if (!station)
        return;
    // Copied before moveTo, whose signals may lead to a new list and leave the pointer dangling.
    const M3UEntry chosen = *station;
    moveTo(position);
    playStation(chosen);
}

void RadioBodyPanel::retry()
{
    detach(indexProvider().loadSection(ContentSection::radio), "radio: section retry");
}

void RadioBodyPanel::playStation(const M3UEntry &station)
{
    m_nowPlaying = station;
    m_model.setPlayingAddress(station.url);
    emit changed();
    std::function<QCoro::Task<>(PlayableSource)> play = m_services.play ? m_services.play : &playAlone;
    detach(openThenRefocus(QPointer<RadioBodyPanel>(this), std::move(play), PlayableSource::fromM3UEntry(station)),
           "radio: player");
    // The root's player is pushed before the opener first waits: it is the top page now.
    AppRoot *root = AppRoot::instance();
    // With a supplied play service the top page is not known to be the player, so none is
    // remembered and stopPlaying has no page to pop.
    m_player = !m_services.play && root && root->pages() ? root->pages()->top() : nullptr;
    detach(userContent().addToHistory(station.url), "radio: history");
}

// The group comes from the copy kept in m_nowPlaying, so the check works even if the station has
// left the list. The reload follows in both cases because the blocked groups decide which stations
// are listed.
void RadioBodyPanel::onParentalChanged()
{
    if (m_nowPlaying && parental().isGroupBlocked(m_nowPlaying->group))
        stopPlaying();
    requestLoad();
}

void RadioBodyPanel::stopPlaying()
{
    m_nowPlaying.reset();
    m_model.setPlayingAddress(QString());
    if (m_services.closePlayer) {
        m_services.closePlayer();
    } else if (AppRoot *root = AppRoot::instance(); root && root->pages() && m_player) {
        root->pages()->pop(m_player);
    }
    // Forgotten once closed, so a later stop cannot ask for the same page again.
    m_player = nullptr;
    emit changed();
}

void RadioBodyPanel::toggleFavorite(const M3UEntry &station)
{
    detach(toggleMyListEntry(&userContent(), &favorites(), station,
                             m_services.snackBars ? m_services.snackBars : rootSnackBars(), this),
           "radio: favourite");
}

void RadioBodyPanel::removeFromHistory(const M3UEntry &station)
{
    detach(removeHistoryEntry(&userContent(), station, m_services.snackBars ? m_services.snackBars : rootSnackBars(),
                              this),
           "radio: history removal");
}

} // namespace tesk
