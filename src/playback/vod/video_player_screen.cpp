/*
 * Drives the full-screen player page: it turns taps, actions and timers into calls on the playback
 * controller and turns the controller's state into texts and action lists for the view. A run
 * begins with start, which takes the wake lock and opens the source, and ends with close, which
 * stops the timers, gives the lock back and disposes the controller. Work that waits checks
 * afterwards that the screen still exists and is mounted, since either may have changed. The
 * control tier, the side list and the audio delay panel together decide whether the controls may
 * hide by themselves.
 */
#include "playback/vod/video_player_screen.h"
#include "shell/ui/icon_name.h"

#include "shell/app/app_root.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/player_error_messages.h"
#include "playback/engine/screen_wake_lock.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/controls/player_format.h"
#include "shell/view_url.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace tesk {

using std::chrono::milliseconds;

namespace {

// Minutes, in the order cycleSleep walks them; 0 means no timer.
constexpr std::array<int, 5> kSleepSteps = {0, 15, 30, 45, 60};

// The step grows with the presses of one scrub: 10 s for presses 1 to 3, 30 s up to 6, 60 s up to
// 12, then 120 s. Six presses cover 3 × 10 + 3 × 30 = 120 s, twelve cover 480 s.
milliseconds scrubStep(int press)
{
    if (press <= 3)
        return milliseconds(10'000);
    if (press <= 6)
        return milliseconds(30'000);
    if (press <= 12)
        return milliseconds(60'000);
    return milliseconds(120'000);
}

} // namespace

// An empty queue becomes a queue of the source alone, which keeps the upper bound of the clamp at
// 0 or more; index 9 in a queue of three becomes 2. The initialisers read earlier members, so
// m_source must stay declared before m_queue, and m_queue before m_index.
VideoPlayerScreen::VideoPlayerScreen(PlayableSource source, QList<PlayableSource> queue, int queueIndex,
                                     Services services, QObject *parent)
    : PageController(parent),
      m_source(std::move(source)),
      m_queue(queue.isEmpty() ? QList<PlayableSource>{m_source} : std::move(queue)),
      m_services(services),
      m_notifier(new VodPlayerController(services.player, this)),
      m_index(std::clamp(queueIndex, 0, int(m_queue.size()) - 1)),
      m_hideTimer(makeTimer(true, [this] {
          m_tier = CtrlTier::hidden;
          emit changed();
      })),
      m_scrubTimer(makeTimer(true, [this] { detach(commitSeek(), "player: scrub commit"); })),
      m_sleepTimer(makeTimer(true, [this] {
          // Paused before the close is requested, so playback stops even if the page takes a while
          // to go.
          m_notifier->pause();
          emit closeRequested();
      })),
      m_autoNextTimer(makeTimer(false, [this] { onAutoNextTick(); })),
      m_toastTimer(makeTimer(true, [this] {
          m_resumeVisible = false;
          emit changed();
      }))
{
    m_rules = buildKeyRules();
    connect(m_notifier, &VodPlayerController::playbackCompleted, this, &VideoPlayerScreen::onPlaybackCompleted);
    connect(m_notifier, &VodPlayerController::recordingWarning, this, &VideoPlayerScreen::snack);
    connect(m_notifier, &VodPlayerController::changed, this, &VideoPlayerScreen::onControllerChanged);
    // Synchronously: the view's video item takes a new engine before anything opens in it.
    connect(m_notifier, &VodPlayerController::playerChanged, this, [this] {
        // The position watch moves to the new engine before the view hears of it.
        watchPosition();
        emit playerChanged();
    });
}

// Covers a screen destroyed without an explicit close; after one, this call returns at once.
VideoPlayerScreen::~VideoPlayerScreen()
{
    close();
}

// Wraps the callback in a mounted check, so a timeout that arrives after close does nothing. The
// flag is read when the timer fires, not here, which lets the constructor's initialiser list call
// this.
ClockTimer *VideoPlayerScreen::makeTimer(bool singleShot, std::function<void()> fire)
{
    ClockTimer *timer = Clock::instance().createTimer(this);
    timer->setSingleShot(singleShot);
    connect(timer, &ClockTimer::timeout, this, [this, fire = std::move(fire)] {
        if (m_mounted)
            fire();
    });
    return timer;
}

// The coroutine owns the screen for as long as the page is shown: it is closed when pushPage
// finishes and destroyed when the coroutine ends. With no host nothing is built and no wake lock
// is taken.
QCoro::Task<> VideoPlayerScreen::push(PageHost *host, PlayableSource source, QList<PlayableSource> queue,
                                      int queueIndex, Services services)
{
    if (!host)
        co_return;
    auto screen = std::make_unique<VideoPlayerScreen>(std::move(source), std::move(queue), queueIndex, services);
    screen->start();
    co_await pushPage(host, screen.get());
    screen->close();
}

QUrl VideoPlayerScreen::view() const
{
    return viewUrl(u"Tesk.Player", u"VideoPlayerScreen");
}

void VideoPlayerScreen::start()
{
    // Takes effect once, and not after close. m_started also records that the wake lock is held,
    // which close relies on.
    if (m_started || !m_mounted)
        return;
    m_started = true;
    (m_services.wakeLock ? *m_services.wakeLock : ScreenWakeLock::instance()).acquire();
    detach(startPlayback(), "player: start");
}

void VideoPlayerScreen::close()
{
    // A second call finds the flag down and returns, so the wake lock is released once for its one
    // acquire.
    if (!m_mounted)
        return;
    // Lowered first, so that signals and timeouts caused by the steps below already find the
    // screen closed.
    m_mounted = false;
    for (ClockTimer *timer : {m_autoNextTimer, m_hideTimer, m_sleepTimer, m_scrubTimer, m_toastTimer})
        timer->stop();
    m_scrubTarget.reset();
    disconnect(m_positionWatch);
    // A screen closed before it was started never took the lock and must not release it.
    if (m_started)
        (m_services.wakeLock ? *m_services.wakeLock : ScreenWakeLock::instance()).release();
    m_notifier->dispose();
}

const PlayableSource &VideoPlayerScreen::current() const
{
    // Until a move within the queue the source handed in is what plays, even if the queue's entry
    // at m_index differs from it.
    return m_moved ? m_queue[m_index] : m_source;
}

QCoro::Task<> VideoPlayerScreen::startPlayback()
{
    QPointer<VideoPlayerScreen> self(this);
    m_loading = true;
    emit changed();
    // The preference is awaited first so that initPlayer runs with it loaded. The source is asked
    // for after this wait, not before.
    co_await m_notifier->loadDecoderPreference();
    if (!self || !m_mounted)
        co_return;
    co_await m_notifier->initPlayer(current());
    if (!self || !m_mounted)
        co_return;
    m_loading = false;
    emit changed();
}

// Shows the resume notice when a resume position appears, not on each change while it lasts.
// m_resumeSeen falls back once the position is gone, so the next resume is announced again.
void VideoPlayerScreen::onControllerChanged()
{
    if (!m_mounted)
        return;
    // The resume notice shows for its own three seconds from the moment it appears.
    const bool resuming = m_notifier->resumePosition().has_value();
    if (resuming && !m_resumeSeen) {
        m_resumeSeen = true;
        m_resumeVisible = true;
        m_toastTimer->start(kToastMs);
    } else if (!resuming) {
        m_resumeSeen = false;
    }
    emit changed();
    emit positionChanged();
}

// Dropping the old connection first keeps a single watch, however often the engine changes.
// Without an engine there is none.
void VideoPlayerScreen::watchPosition()
{
    disconnect(m_positionWatch);
    if (MpvPlayer *engine = m_notifier->player())
        m_positionWatch = connect(engine, &MpvPlayer::propertyChanged, this, [this](const QString &name) {
            // The engine reports many properties; passing on just these two spares the view
            // needless position updates.
            if (m_mounted && (name == QLatin1String("time-pos") || name == QLatin1String("duration")))
                emit positionChanged();
        });
}

// --- Actions -------------------------------------------------------------------------

QList<PlayerAction> VideoPlayerScreen::primaryActions() const
{
    // The order of the list is the order of focus, so primaryCenterIndex searches for play instead
    // of assuming its place.
    const bool live = isLive();
    const bool playing = m_notifier->isPlaying();
    QString playLabel;
    if (playing)
        playLabel = QStringLiteral("Pausa");
    else if (live || m_notifier->position().count() > 0)
        playLabel = QStringLiteral("Reanudar");
    else
        playLabel = QStringLiteral("Play");
    const PlayerAction play{QStringLiteral("play"), playing ? "pause"_icon : "play_arrow"_icon,
                            playLabel, true};
    // A live stream offers neither skips nor queue moves, so play stands alone.
    if (live)
        return {play};
    QList<PlayerAction> actions;
    if (hasQueue())
        actions.append({QStringLiteral("backEp"), "skip_previous"_icon, QStringLiteral("Ep. anterior")});
    actions.append({QStringLiteral("rew"), "replay_10"_icon, QStringLiteral("-10s")});
    actions.append(play);
    actions.append({QStringLiteral("fwd"), "forward_10"_icon, QStringLiteral("+10s")});
    if (hasQueue())
        actions.append({QStringLiteral("nextEp"), "skip_next"_icon, QStringLiteral("Ep. siguiente")});
    return actions;
}

QList<PlayerAction> VideoPlayerScreen::secondaryActions() const
{
    // Audio and subtitles appear only when there is something to choose, so positions shift
    // between films and activate goes by id.
    QList<PlayerAction> actions;
    if (m_notifier->hasMultipleAudioTracks())
        actions.append({QStringLiteral("audio"), "equalizer"_icon, QStringLiteral("Audio")});
    if (m_notifier->hasSubtitles())
        actions.append({QStringLiteral("cc"), "closed_caption"_icon, QStringLiteral("Subtítulos")});
    actions.append({QStringLiteral("screen"), "aspect_ratio"_icon, QStringLiteral("Pantalla")});
    actions.append({QStringLiteral("sync"), "sync_alt"_icon, QStringLiteral("Sync audio")});
    actions.append({QStringLiteral("sleep"), "bedtime"_icon, QStringLiteral("Apagado")});
    // Both forms share one id, because the action is a toggle; only icon and label tell them
    // apart.
    if (m_notifier->isRecording())
        actions.append({QStringLiteral("record"), "stop_circle"_icon, QStringLiteral("Detener")});
    else
        actions.append({QStringLiteral("record"), "fiber_manual_record"_icon, QStringLiteral("Grabar")});
    return actions;
}

QList<PlayerAction> VideoPlayerScreen::currentActions() const
{
    // The hidden tier also gets the primary list.
    return m_tier == CtrlTier::secondary ? secondaryActions() : primaryActions();
}

// Play sits at 2 with a queue (previous, rewind, play), at 1 without one and at 0 on a live
// stream.
int VideoPlayerScreen::primaryCenterIndex() const
{
    const QList<PlayerAction> actions = primaryActions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i].id == QLatin1String("play"))
            return i;
    return 0;
}

// --- Tiers ---------------------------------------------------------------------------

void VideoPlayerScreen::showTier(CtrlTier tier, std::optional<int> focus)
{
    // Changing tier closes the panels as well. Hiding leaves m_focusIdx as it was.
    m_tier = tier;
    m_sideList.reset();
    m_syncOpen = false;
    if (tier == CtrlTier::primary)
        m_focusIdx = focus.value_or(primaryCenterIndex());
    else if (tier == CtrlTier::secondary)
        m_focusIdx = focus.value_or(0);
    // Must follow the changes above, since armHide decides by the tier and the open panels.
    armHide();
    emit changed();
}

// Restarts the countdown from the full time. With the controls hidden or a panel open it only
// stops it, so a panel does not vanish while it is being used.
void VideoPlayerScreen::armHide()
{
    m_hideTimer->stop();
    if (m_tier != CtrlTier::hidden && !m_sideList && !m_syncOpen)
        m_hideTimer->start(kHideMs);
}

bool VideoPlayerScreen::isHideTimerRunning() const
{
    return m_hideTimer->isActive();
}

void VideoPlayerScreen::tapPicture()
{
    if (m_tier == CtrlTier::hidden)
        revealPrimary();
    else
        showTier(CtrlTier::hidden);
}

// Matches by id. An unknown id does nothing beyond restarting the countdown and refreshing the
// view.
void VideoPlayerScreen::activate(const PlayerAction &action)
{
    const QString &id = action.id;
    if (id == QLatin1String("backEp")) {
        playAt(m_index - 1);
    } else if (id == QLatin1String("rew")) {
        detach(m_notifier->skipBackward(), "player: skip back");
    } else if (id == QLatin1String("play")) {
        m_notifier->togglePlay();
    } else if (id == QLatin1String("fwd")) {
        detach(m_notifier->skipForward(), "player: skip forward");
    } else if (id == QLatin1String("nextEp")) {
        playAt(m_index + 1);
    } else if (id == QLatin1String("audio") || id == QLatin1String("cc")) {
        openSideList(id);
    } else if (id == QLatin1String("screen")) {
        cycleAspect();
    } else if (id == QLatin1String("sync")) {
        m_syncOpen = true;
        m_hideTimer->stop();
    } else if (id == QLatin1String("sleep")) {
        cycleSleep();
    } else if (id == QLatin1String("record")) {
        detach(record(), "player: record");
    }
    // Any action earns the controls a fresh countdown, except one that has just opened a panel:
    // armHide sees the panel and leaves the timer stopped.
    armHide();
    emit changed();
}

// --- Scrubbing -----------------------------------------------------------------------

void VideoPlayerScreen::nudgeSeek(bool forward)
{
    // Without a known length there is no range to clamp to, so the press is ignored.
    const milliseconds duration = m_notifier->duration();
    if (isLive() || duration.count() <= 0)
        return;
    // No pending target means a new scrub: the origin is noted and the step starts small again.
    // Turning round in the middle keeps the count.
    if (!m_scrubTarget) {
        m_scrubOrigin = m_notifier->position();
        m_scrubPresses = 0;
    }
    ++m_scrubPresses;
    const milliseconds step = scrubStep(m_scrubPresses);
    // Presses add to the pending target, as the engine has not moved yet. From 60 s, four presses
    // forward give 70, 80, 90 and 120 s; in a film of 100 s the fourth stops at 100.
    const milliseconds from = m_scrubTarget.value_or(m_notifier->position());
    m_scrubTarget = std::clamp(forward ? from + step : from - step, milliseconds(0), duration);
    m_hideTimer->stop();
    m_tier = CtrlTier::hidden;
    m_sideList.reset();
    // Each press restarts the wait, so a burst of presses ends in one seek.
    m_scrubTimer->start(kScrubCommitMs);
    emit changed();
}

// Forgets the scrub without seeking. It emits nothing; a caller whose view must follow has to emit
// changed.
void VideoPlayerScreen::cancelScrub()
{
    m_scrubTimer->stop();
    m_scrubPresses = 0;
    m_scrubTarget.reset();
}

QCoro::Task<> VideoPlayerScreen::commitSeek()
{
    // Stopped here too, so that a commit made before the timeout is not followed by another.
    m_scrubTimer->stop();
    m_scrubPresses = 0;
    if (!m_scrubTarget)
        co_return;
    const milliseconds target = *m_scrubTarget;
    // Cleared before the seek is awaited: a press during the seek then begins a scrub of its own
    // instead of being wiped afterwards.
    m_scrubTarget.reset();
    emit changed();
    co_await m_notifier->seek(target);
}

// --- Side list and audio delay -------------------------------------------------------

QVariantList VideoPlayerScreen::sideTracks() const
{
    QVariantList rows;
    if (!m_sideList)
        return rows;
    // Any kind but audio is read as subtitles.
    const QList<PlayerTrack> tracks =
            *m_sideList == QLatin1String("audio") ? m_notifier->audioTracks() : m_notifier->subtitleTracks();
    for (const PlayerTrack &track : tracks)
        rows.append(QVariantMap{{QStringLiteral("id"), track.id}, {QStringLiteral("label"), track.label}});
    return rows;
}

// An empty string stands for both no open list and no chosen track.
QString VideoPlayerScreen::sideCurrentId() const
{
    if (!m_sideList)
        return {};
    const auto &id = *m_sideList == QLatin1String("audio") ? m_notifier->currentAudioId()
                                                           : m_notifier->currentSubtitleId();
    return id.value_or(QString());
}

void VideoPlayerScreen::openSideList(const QString &kind)
{
    m_hideTimer->stop();
    // The kind is set before the rows are asked for, because sideTracks and sideCurrentId both
    // read it.
    m_sideList = kind;
    const QVariantList rows = sideTracks();
    const QString currentId = sideCurrentId();
    // The first row keeps the focus when the current track is not among the rows.
    m_sideIdx = 0;
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].toMap().value(QStringLiteral("id")).toString() == currentId) {
            m_sideIdx = i;
            break;
        }
    emit changed();
}

void VideoPlayerScreen::closeSideList()
{
    // Reset before armHide, which would otherwise still see an open list and not start the
    // countdown.
    m_sideList.reset();
    armHide();
    emit changed();
}

QCoro::Task<> VideoPlayerScreen::applySideSelection()
{
    // The rows are built afresh, so the index is checked against the tracks there are now, which
    // may be fewer than when the list opened.
    const QVariantList rows = sideTracks();
    if (!m_sideList || m_sideIdx < 0 || m_sideIdx >= rows.size())
        co_return;
    QPointer<VideoPlayerScreen> self(this);
    // Copied out before the wait, during which list and index may change. The list closes only
    // after the selection has finished.
    const QString id = rows[m_sideIdx].toMap().value(QStringLiteral("id")).toString();
    if (*m_sideList == QLatin1String("audio"))
        co_await m_notifier->selectAudioTrack(id);
    else
        co_await m_notifier->selectSubtitleTrack(id);
    if (self && m_mounted)
        closeSideList();
}

void VideoPlayerScreen::stepAudioDelay(double delta)
{
    // The step is added to the controller's own value, so this screen keeps no second copy that
    // could drift.
    m_notifier->setAudioDelay(m_notifier->audioDelay() + delta);
    emit changed();
}

// Negative numbers bring their own sign and the plus is added for the rest: 0.1 reads +0.10 s,
// -0.25 reads -0.25 s and zero reads +0.00 s.
QString VideoPlayerScreen::audioDelayText() const
{
    const double delay = m_notifier->audioDelay();
    return (delay >= 0 ? QStringLiteral("+") : QString()) + QString::number(delay, 'f', 2) + QStringLiteral(" s");
}

// --- Sleep timer, picture mode, recording --------------------------------------------

void VideoPlayerScreen::cycleSleep()
{
    const int now = m_sleepMinutes.value_or(0);
    const auto at = std::find(kSleepSteps.begin(), kSleepSteps.end(), now);
    // 45 leads to 60, and 60 wraps to 0. A value that is not in the list also gives 0, which turns
    // the timer off.
    const int next = (at == kSleepSteps.end() || at + 1 == kSleepSteps.end()) ? 0 : *(at + 1);
    m_sleepTimer->stop();
    if (next > 0) {
        m_sleepMinutes = next;
        // Minutes to milliseconds, 15 becoming 900,000. Choosing a step counts from now, not from
        // the earlier choice.
        m_sleepTimer->start(qint64(next) * 60'000);
        snack(QStringLiteral("Se pausará y cerrará en ") + QString::number(next) + QStringLiteral(" min"));
    } else {
        m_sleepMinutes.reset();
        snack(QStringLiteral("Apagado programado desactivado"));
    }
}

QString VideoPlayerScreen::aspectLabel(AspectRatioMode mode)
{
    switch (mode) {
    case AspectRatioMode::fit:
        return QStringLiteral("Ajustar (16:9)");
    case AspectRatioMode::fill:
        return QStringLiteral("Llenar");
    case AspectRatioMode::crop:
        return QStringLiteral("Recortar");
    case AspectRatioMode::stretch:
        return QStringLiteral("Estirar");
    }
    return {};
}

void VideoPlayerScreen::cycleAspect()
{
    // The 4 stands for the modes named in aspectLabel and expects them numbered 0 to 3; a new mode
    // means changing both places.
    const auto next = AspectRatioMode((int(m_notifier->aspectMode()) + 1) % 4);
    m_notifier->setAspectRatio(next);
    snack(QStringLiteral("Pantalla: ") + aspectLabel(next) + QStringLiteral(" · ") + m_notifier->resolutionLabel());
}

QCoro::Task<> VideoPlayerScreen::record()
{
    QPointer<VideoPlayerScreen> self(this);
    // The pair has three outcomes: true with a path is a recording begun, false with a path is one
    // stopped, and no path is a failure either way.
    const auto [started, path] = co_await m_notifier->toggleRecording();
    if (!self || !m_mounted)
        co_return;
    if (started) {
        snack(QStringLiteral("Grabando… Evita saltar en la línea de tiempo. Pulsa Detener para guardar."));
    } else if (!path) {
        // Tested before the size, as the last branch dereferences the path.
        snack(QStringLiteral("No se pudo iniciar/detener la grabación"));
    } else if (m_notifier->lastRecordingBytes() < 1) {
        snack(QStringLiteral("La grabación quedó vacía — este stream no permite grabar. Prueba con un canal en vivo."));
    } else {
        snack(QStringLiteral("Grabación guardada (") + playerformat::size(m_notifier->lastRecordingBytes())
              + QStringLiteral("): ") + playerformat::fileName(*path));
    }
    emit changed();
}

void VideoPlayerScreen::snack(const QString &text)
{
    // Messages from work that ends after close are dropped.
    if (!m_mounted)
        return;
    // A host given with the services wins over the application's own. With neither, the text is
    // not shown.
    SnackBarHost *host = m_services.snackBars;
    if (!host && AppRoot::instance())
        host = AppRoot::instance()->snackBars();
    if (host)
        host->show(text, 3000);
}

// --- What the view reads -------------------------------------------------------------

QString VideoPlayerScreen::errorText() const
{
    if (!hasError())
        return {};
    const PlayableSource &source = current();
    // The controller may be in error without a message of its own; the default for the current
    // source fills in.
    return m_notifier->errorMessage().value_or(PlayerErrorMessages::defaultFor(&source));
}

// Names at most two options, recording being the filler: audio and subtitles give "Audio ·
// Subtítulos y más", subtitles alone "Subtítulos · Grabar y más", neither "Grabar y más".
QString VideoPlayerScreen::moreOptionsLabel() const
{
    QStringList names{QStringLiteral("Grabar")};
    if (m_notifier->hasMultipleAudioTracks())
        names.prepend(QStringLiteral("Audio"));
    // Subtitles go after Audio if it is there, otherwise to the front, so recording is the one cut
    // off.
    if (m_notifier->hasSubtitles())
        names.insert(names.first() == QLatin1String("Audio") ? 1 : 0, QStringLiteral("Subtítulos"));
    return names.mid(0, 2).join(QStringLiteral(" · ")) + QStringLiteral(" y más");
}

QString VideoPlayerScreen::scrubTargetText() const
{
    return m_scrubTarget ? playerformat::seekTime(*m_scrubTarget) : QString();
}

QString VideoPlayerScreen::timeText() const
{
    return playerformat::seekTime(m_notifier->position()) + QStringLiteral(" / ")
         + playerformat::seekTime(m_notifier->duration());
}

QString VideoPlayerScreen::resumeText() const
{
    const auto &at = m_notifier->resumePosition();
    return at ? QStringLiteral("Continuando desde ") + playerformat::resumeTime(*at) : QString();
}

bool VideoPlayerScreen::showSpinner() const
{
    // Buffering during a reconnection does not call for the spinner by itself, because the
    // recovery status is then there to be shown.
    return m_loading || (m_notifier->isBuffering() && m_notifier->recoveryStatus().isEmpty())
        || m_notifier->player() == nullptr || !m_notifier->hasStarted();
}

bool VideoPlayerScreen::isRecoveryOffline() const
{
    // The recovery state counts only while there is a status text, so an idle recovery does not
    // read as offline.
    return m_notifier->recoveryStatus().isEmpty() ? false
                                                  : m_notifier->recovery().state() == PlaybackRecoveryState::offline;
}

QVariantMap VideoPlayerScreen::texts() const
{
    return {{QStringLiteral("connectionLost"), AppStrings::tr(QStringLiteral("Conexión perdida"))},
            {QStringLiteral("pressRetry"), AppStrings::tr(QStringLiteral("Presiona Reintentar"))},
            {QStringLiteral("syncTitle"), AppStrings::tr(QStringLiteral("Sync de audio"))},
            {QStringLiteral("back"), AppStrings::tr(QStringLiteral("Volver"))}};
}

QString VideoPlayerScreen::queueText() const
{
    // m_index counts from 0 and the text from 1: index 2 of ten reads "3 / 10", after the episode
    // label if there is one.
    const QString position = QString::number(m_index + 1) + QStringLiteral(" / ") + QString::number(m_queue.size());
    const QString label = playerformat::episodeLabel(current());
    return label.isEmpty() ? position : label + QStringLiteral(" · ") + position;
}

} // namespace tesk
