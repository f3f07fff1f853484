/*
 * Drives the full-screen view of a live channel that is already playing, without starting or
 * stopping its stream. open() marks the player full screen, keeps the page alive while it is
 * shown, then closes it and clears the mark. Keys and taps move between a hidden bar, a primary
 * tier and a secondary tier; each shown tier is taken away by one single-shot timer. The view
 * rereads its properties after changed(). Recording and favourite toggles are coroutines that may
 * finish after the page has gone, so they check that it still exists and is mounted before
 * touching it.
 */
#include "playback/live/live_fullscreen_player.h"
#include "shell/ui/icon_name.h"

#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/live/my_list_store.h"
#include "playback/controls/player_format.h"
#include "shell/view_url.h"

namespace tesk {

// A null player is accepted: the signals are then not connected and the accessors fall back to
// defaults. The callbacks test m_mounted because the timer and the player can still fire between
// close() and destruction.
LiveFullscreenPlayer::LiveFullscreenPlayer(LiveChannelPlayer *player, Services services, QObject *parent)
    : PageController(parent), m_player(player), m_services(services), m_hideTimer(Clock::instance().createTimer(this))
{
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &ClockTimer::timeout, this, [this] {
        if (m_mounted)
            hideControls();
    });
    if (player) {
        connect(player, &LiveChannelPlayer::changed, this, [this] {
            if (m_mounted)
                emit changed();
        });
        connect(player, &LiveChannelPlayer::recordingEnded, this, [this](const QString &text) {
            if (m_mounted)
                notice(text, kRecordingEndedNoticeMs);
        });
    }
}

// open() has normally closed the page already; a second close() only repeats the same two
// assignments of state.
LiveFullscreenPlayer::~LiveFullscreenPlayer()
{
    close();
}

void LiveFullscreenPlayer::close()
{
    m_mounted = false;
    m_hideTimer->stop();
}

// The page lives in this coroutine's frame, so it is destroyed when the coroutine ends and not by
// the host. Without a host or a player nothing is marked or shown.
QCoro::Task<> LiveFullscreenPlayer::open(PageHost *host, LiveChannelPlayer *player, Services services)
{
    if (!host || !player)
        co_return;
    // The player may be deleted while the page is shown; the raw pointer would then dangle, so the
    // exit goes through this guard.
    QPointer<LiveChannelPlayer> guard(player);
    player->enterFullscreen();
    auto page = std::make_unique<LiveFullscreenPlayer>(player, services);
    co_await pushPage(host, page.get());
    // Closing comes before exitFullscreen() so that a change the player reports while leaving full
    // screen no longer reaches the view.
    page->close();
    if (guard)
        guard->exitFullscreen();
}

QUrl LiveFullscreenPlayer::view() const
{
    return viewUrl(u"Tesk.Player", u"LiveFullscreenPlayer");
}

MyListStore &LiveFullscreenPlayer::myList() const
{
    return m_services.myList ? *m_services.myList : MyListStore::instance();
}

QList<PlayerAction> LiveFullscreenPlayer::currentActions() const
{
    const bool playing = m_player && m_player->isPlaying();
    // The hidden tier also yields the single play action, so the list is never empty. The ids here
    // are the ones activate() compares against.
    if (m_tier != CtrlTier::secondary)
        return {{QStringLiteral("play"), playing ? "pause"_icon : "play_arrow"_icon,
                 playing ? QStringLiteral("Pausa") : QStringLiteral("Reanudar"), true}};
    const bool recording = m_player && m_player->isRecording();
    const QString address = m_player && m_player->current() ? m_player->current()->url : QString();
    // A channel without an address cannot be a favourite, and the store is not asked about it.
    const bool favorite = !address.isEmpty() && myList().isInMyList(address);
    return {{QStringLiteral("record"), recording ? "stop_circle"_icon : "fiber_manual_record"_icon,
             recording ? QStringLiteral("Detener") : QStringLiteral("Grabar"), false},
            {QStringLiteral("favorite"), "star"_icon,
             favorite ? QStringLiteral("En Favoritos") : QStringLiteral("Favoritos"), false}};
}

QString LiveFullscreenPlayer::title() const
{
    return m_player && m_player->current() ? m_player->current()->title : QStringLiteral("Canal en vivo");
}

QString LiveFullscreenPlayer::subtitle() const
{
    return m_player ? m_player->currentGroup() : QString();
}

bool LiveFullscreenPlayer::isHideTimerRunning() const
{
    return m_hideTimer->isActive();
}

// --- Keys ----------------------------------------------------------------------------

bool LiveFullscreenPlayer::handleKey(const KeyInput &input)
{
    using A = KeyInput::Action;
    // Key releases are left unhandled, while repeats act like presses.
    if (!m_mounted || !input.isDownOrRepeat())
        return false;
    const bool ok = input.action == A::Ok || input.key == Qt::Key_Space;
    const bool down = input.action == A::Down || input.key == Qt::Key_Menu;
    const bool up = input.action == A::Up;
    const bool back = input.action == A::Back;

    // The two media keys work in every tier, the hidden one included, and bring up the tier that
    // holds their button.
    if (input.key == Qt::Key_MediaTogglePlayPause) {
        if (m_player)
            m_player->togglePlay();
        showTier(CtrlTier::primary);
        return true;
    }
    if (input.key == Qt::Key_MediaRecord) {
        detach(toggleLiveRecord(), "live full screen: record");
        showTier(CtrlTier::secondary);
        return true;
    }
    // Back undoes one level at a time: from the secondary tier the first press shows the primary
    // one, the second hides the bar and the third asks for the page to close.
    if (back) {
        if (m_tier == CtrlTier::secondary)
            showTier(CtrlTier::primary);
        else if (m_tier == CtrlTier::primary)
            hideControls();
        else
            emit closeNow();
        return true;
    }
    // With the bar hidden, OK toggles playback at once instead of only revealing the button. Left
    // and Right are returned as unhandled.
    if (m_tier == CtrlTier::hidden) {
        if (down || up) {
            showTier(CtrlTier::primary);
            return true;
        }
        if (ok) {
            if (m_player)
                m_player->togglePlay();
            showTier(CtrlTier::primary);
            return true;
        }
        return false;
    }
    // Any key that gets this far restarts the hide countdown, even one that changes nothing, such
    // as Right on the last button.
    armHide();
    // The focus stops at both ends without wrapping. The secondary tier has two actions, so last
    // is 1 and the index stays within 0 and 1; the primary tier has one, so last is 0 and Left and
    // Right cannot move it.
    const int last = int(currentActions().size()) - 1;
    if (input.action == A::Left) {
        if (m_focusIdx > 0)
            --m_focusIdx;
    } else if (input.action == A::Right) {
        if (m_focusIdx < last)
            ++m_focusIdx;
    } else if (ok) {
        const QList<PlayerAction> actions = currentActions();
        if (m_focusIdx >= 0 && m_focusIdx < actions.size())
            activate(actions[m_focusIdx].id);
    } else if (down) {
        if (m_tier == CtrlTier::primary)
            showTier(CtrlTier::secondary);
        else
            hideControls();
    } else if (up) {
        if (m_tier == CtrlTier::secondary)
            showTier(CtrlTier::primary);
        else
            hideControls();
    }
    emit changed();
    return true;
}

// The focus goes back to the first button unless a caller passes another index. That keeps it
// valid when moving from the two-button tier to the one-button tier.
void LiveFullscreenPlayer::showTier(CtrlTier tier, int focus)
{
    m_tier = tier;
    m_focusIdx = focus;
    armHide();
    emit changed();
}

void LiveFullscreenPlayer::hideControls()
{
    m_tier = CtrlTier::hidden;
    m_hideTimer->stop();
    emit changed();
}

// The tier must be set before this is called: for a hidden bar the timer is only stopped,
// otherwise it starts again with the full 6,000 ms.
void LiveFullscreenPlayer::armHide()
{
    m_hideTimer->stop();
    if (m_tier != CtrlTier::hidden)
        m_hideTimer->start(kHideMs);
}

void LiveFullscreenPlayer::tapPicture()
{
    if (m_tier == CtrlTier::hidden)
        showTier(CtrlTier::primary);
    else
        hideControls();
}

// An unknown id, or play without a player, runs no action but still restarts the countdown and
// refreshes the view.
void LiveFullscreenPlayer::activate(const QString &id)
{
    if (id == QLatin1String("play") && m_player)
        m_player->togglePlay();
    else if (id == QLatin1String("record"))
        detach(toggleLiveRecord(), "live full screen: record");
    else if (id == QLatin1String("favorite"))
        detach(toggleFavorite(), "live full screen: favourite");
    armHide();
    emit changed();
}

// The result has three outcomes: started means a recording now runs, a path without started means
// one was saved there, and neither means the toggle failed.
QCoro::Task<> LiveFullscreenPlayer::toggleLiveRecord()
{
    if (!m_player)
        co_return;
    QPointer<LiveFullscreenPlayer> self(this);
    const auto [started, path] = co_await m_player->toggleRecording();
    // self is tested first because m_mounted may not be read once the page is destroyed.
    if (!self || !m_mounted)
        co_return;
    emit changed();
    if (started)
        notice(AppStrings::tr(QStringLiteral("Grabando canal… Pulsa Detener para guardar.")), 3000);
    else if (path)
        notice(QStringLiteral("Grabación guardada en este dispositivo: ") + playerformat::fileName(*path), 3000);
    else
        notice(AppStrings::tr(QStringLiteral("No se pudo iniciar/detener la grabación")), 2000);
}

QCoro::Task<> LiveFullscreenPlayer::toggleFavorite()
{
    if (!m_player || !m_player->current() || m_player->current()->url.isEmpty())
        co_return;
    QPointer<LiveFullscreenPlayer> self(this);
    // The entry is filled from this reference before the wait. The reference is not used
    // afterwards, since the player's current channel may have changed by then.
    const PlayableSource &channel = *m_player->current();
    M3UEntry entry;
    entry.name = channel.title;
    entry.group = channel.groupTitle.value_or(QString());
    entry.url = channel.url;
    entry.section = ContentSection::live;
    const bool inList = co_await myList().toggleFavoriteEntry(std::move(entry));
    if (!self || !m_mounted)
        co_return;
    // currentActions() asks the store again on each read, so this signal is enough to update the
    // favourite label.
    emit changed();
    notice(inList ? QStringLiteral("★ Añadido a Favoritos") : QStringLiteral("Quitado de Favoritos"), 2000);
}

// The host given in the services wins over the application root's; with neither, the message is
// dropped.
void LiveFullscreenPlayer::notice(const QString &text, int ms)
{
    SnackBarHost *host = m_services.snackBars;
    if (!host && AppRoot::instance())
        host = AppRoot::instance()->snackBars();
    if (host)
        host->show(text, ms);
}

} // namespace tesk
