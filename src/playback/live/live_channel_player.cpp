/*
 * Plays one live stream through an mpv engine, records it on request and lends its picture to the
 * view that borrows it. Opens, stops and recovery reopens form a chain: queueEngineOp() puts its
 * own link into m_tail, waits for the link before and settles its own at the end. Engine signals
 * come back through the connections made in wire() and update the state the views read.
 * m_generation tells a waiting operation that its channel was replaced; m_engineOps tells
 * onEndFile() that the queue itself caused an end. Coroutines that touch members after a co_await
 * first check that the object still lives. dispose() is final.
 */
#include "playback/live/live_channel_player.h"

#include "platform/async/event_loop_resume.h"

#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "playback/engine/decoder_preference.h"
#include "playback/engine/mpv_video_item.h"
#include "playback/engine/playback_recovery.h"
#include "playback/engine/player_error_messages.h"
#include "playback/engine/recording_storage_service.h"
#include "playback/engine/screen_wake_lock.h"
#include "playback/engine/stream_address_log.h"
#include "playback/engine/stream_options.h"
#include "playback/recordings/recording_write_watch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

namespace tesk {

// Both timers come from Clock and are children of this object. Members are ready before
// startEngine() is called, because that coroutine runs at once up to its first suspension and
// reads m_tail.
LiveChannelPlayer::LiveChannelPlayer(Services services, QObject *parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_stallTimer(Clock::instance().createTimer(this)),
      m_confirmTimer(Clock::instance().createTimer(this))
{
    m_stallTimer->setSingleShot(true);
    m_confirmTimer->setSingleShot(true);
    // Fires kStallMs (12 s) after buffering began. A stream that resumed in the meantime has
    // stopped the timer or cleared m_loading, so recovery starts just for a stall that lasted.
    connect(m_stallTimer, &ClockTimer::timeout, this, [this] {
        if (!m_disposed && m_loading)
            recovery().start();
    });
    // Recovery hears of success only when the position has moved since playback began: from 40.0
    // to 44.8 after 5 s is reported, 40.0 still at 40.0 is not.
    connect(m_confirmTimer, &ClockTimer::timeout, this, [this] {
        if (m_disposed || !m_playing || !m_player)
            return;
        const double now = m_player->observedValue(QStringLiteral("time-pos")).toDouble();
        if (now > m_confirmFrom)
            recovery().reportPlaying();
    });
    // The engine's start is the queue's first link: opens wait for it, the root does not.
    m_tail = std::make_shared<detail::SharedOutcome<void>>();
    // The start counts as an operation until startEngine() takes it off again, like the ones
    // queueEngineOp() counts.
    ++m_engineOps;
    detach(startEngine(), "live player: engine start");
}

LiveChannelPlayer::~LiveChannelPlayer()
{
    // Does nothing after an explicit dispose(), which returns early on its second call.
    dispose();
}

QCoro::Task<> LiveChannelPlayer::startEngine()
{
    QPointer<LiveChannelPlayer> self(this);
    // Taken before the await: by the time the engine exists, m_tail may already be the link of an
    // open that waits for this one.
    const Link first = m_tail;
    std::unique_ptr<MpvPlayer> engine = co_await MpvPlayer::create(m_services.engine);
    if (!self) {
        // Settled even though the player is gone, or the operations queued behind the start would
        // stay suspended for good.
        settle(first);
        co_return;
    }
    --m_engineOps;
    // When the player was disposed during the start, the engine stays in the local pointer and is
    // released as this coroutine ends.
    if (!m_disposed && engine) {
        m_player = std::move(engine);
        wire();
        if (m_video)
            m_video->setPlayer(m_player.get());
    }
    // The link is settled whether or not an engine came out of the start. Without one, a queued
    // open finds m_player null and openInEngine() answers Closed.
    settle(first);
    if (m_disposed || !m_player)
        co_return;
    // The decoder choice of this process, read once; a later change reaches the live
    // player at the next start.
    const PlayerSettingsRepository settings(m_services.preferences);
    const DecoderPreference preference = co_await settings.getDecoderPreference();
    // Checked after each await, since dispose() moves m_player away and the raw pointer passed
    // below would be null.
    if (!self || m_disposed || !m_player)
        co_return;
    co_await StreamOptions::applyHwdec(m_player.get(), DecoderPreferenceMapping::hwdecValue(preference));
    if (!self || m_disposed || !m_player)
        co_return;
    co_await StreamOptions::applyStreamResilience(m_player.get());
}

// Made on first use and owned through the parent. Its callbacks hold a QPointer rather than this,
// so a late call after destruction does nothing, or answers false for a reopen.
PlaybackRecovery &LiveChannelPlayer::recovery()
{
    if (!m_recovery) {
        QPointer<LiveChannelPlayer> self(this);
        m_recovery = new PlaybackRecovery(
                [self](bool offline) {
                    if (self)
                        self->onRecoveryGaveUp(offline);
                },
                [self]() -> QCoro::Task<bool> {
                    return self ? self->reopenCurrent() : QCoro::Task<bool>([]() -> QCoro::Task<bool> { co_return false; }());
                },
                m_services.reachability, this);
        connect(m_recovery, &PlaybackRecovery::changed, this, &LiveChannelPlayer::onRecoveryChanged);
    }
    return *m_recovery;
}

void LiveChannelPlayer::notify()
{
    if (!m_disposed)
        emit changed();
}

// Acts on a change only, so repeated opens acquire the lock once and one release balances it.
// Zapping through five channels gives one acquire; the next stop() gives the one release.
void LiveChannelPlayer::holdWakeLock(bool hold)
{
    if (hold == m_holdsWakeLock)
        return;
    m_holdsWakeLock = hold;
    ScreenWakeLock &lock = m_services.wakeLock ? *m_services.wakeLock : ScreenWakeLock::instance();
    if (hold)
        lock.acquire();
    else
        lock.release();
}

// --- The engine-operation queue --------------------------------------------------------

QCoro::Task<bool> LiveChannelPlayer::queueEngineOp(std::function<QCoro::Task<bool>()> op)
{
    // The tail is swapped before anything is awaited, so the order of the calls is the order in
    // the engine. With open A running, open B takes A's link and a following stop takes B's;
    // neither can pass the one before.
    const Link previous = m_tail;
    const Link mine = std::make_shared<detail::SharedOutcome<void>>();
    m_tail = mine;
    QPointer<LiveChannelPlayer> self(this);
    // An engine open still running answers a request that is already overtaken: end
    // it now rather than after the server's time-out (it completes as superseded).
    if (m_engineOpenRunning && m_player)
        detach(discardResult(m_player->stop()), "live player: supersede open");
    // Counted from queueing, not from the turn, so the end of the old file is already put down to
    // this operation while it waits.
    ++m_engineOps;
    if (previous && !previous->done)
        co_await detail::OutcomeAwaiter<void>(previous);
    bool result = false;
    // The operations capture a raw this, so they may run only while the player lives. A throwing
    // operation counts as false and does not break the chain.
    if (self) {
        try {
            result = co_await op();
        } catch (...) {
            result = false;
        }
    }
    if (self)
        --m_engineOps;
    // Reached on success, exception and a vanished player alike; a link left unsettled would block
    // whatever is queued behind it.
    settle(mine);
    co_return result;
}

// Marks the link done first, so a later caller that checks it does not wait at all. The waiters
// are moved out and resumed from the event loop, not inside this call, so the code after settle()
// runs before they do.
void LiveChannelPlayer::settle(const Link &link)
{
    link->done = true;
    auto waiters = std::move(link->waiters);
    link->waiters.clear();
    resumeFromEventLoop(std::move(waiters));
}

QCoro::Task<MpvOpenResult> LiveChannelPlayer::openInEngine(const PlayableSource &source, const QString &userAgent)
{
    MpvPlayer *engine = m_player.get();
    if (!engine)
        co_return MpvOpenResult{MpvOpenStatus::Closed, 0};
    // The given agent is merged into the source's own headers, then each pair is written as one
    // "Name: value" string for mpv.
    const HttpHeaders headers = PlayableSource::withUserAgent(source.headers, userAgent);
    MpvOpenOptions options;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        options.httpHeaders.append(it.key() + QStringLiteral(": ") + it.value());
    const QString url = source.url.trimmed();
    co_return co_await engine->open(url, options);
}

// Tries the default user agent, then the alternative one if the engine reports Failed; any other
// failure status ends the attempt without an error text. The source is taken by value because the
// frame must keep it across the awaits.
QCoro::Task<bool> LiveChannelPlayer::engineOpen(PlayableSource source, quint64 generation)
{
    QPointer<LiveChannelPlayer> self(this);
    // True once the player is gone or disposed, or a newer open or stop raised m_generation. An
    // open queued with generation 2 followed by a stop finds 3 and returns before reaching the
    // engine. The null check comes first, since the other two read members.
    auto stale = [&] { return !self || m_disposed || generation != m_generation; };
    if (stale())
        co_return false;
    PerfLog::_emit(QStringLiteral("LIVE open url=") + schemeAndHost(source.url));
    const QStringList agents{PlayableSource::defaultUserAgent(), PlayableSource::alternativeUserAgent()};
    for (const QString &agent : agents) {
        m_engineOpenRunning = true;
        const MpvOpenResult result = co_await openInEngine(source, agent);
        if (self)
            m_engineOpenRunning = false;
        // An overtaken open leaves m_loading and m_error alone, as they now describe the newer
        // request.
        if (stale())
            co_return false;
        if (result.ok()) {
            m_loading = false;
            notify();
            co_return true;
        }
        if (result.status != MpvOpenStatus::Failed)
            co_return false;
    }
    // Both agents failed. The diagnosis is awaited too, so the channel may change meanwhile and is
    // checked again before the text is shown.
    const QString text = co_await PlayerErrorMessages::diagnose(source, m_services.reachability);
    if (stale())
        co_return false;
    m_error = text;
    m_loading = false;
    notify();
    co_return false;
}

// The reopen that PlaybackRecovery asks for. It keeps the present generation instead of raising
// it, so a later open() or stop() overtakes it while it waits in the queue.
QCoro::Task<bool> LiveChannelPlayer::reopenCurrent()
{
    if (m_disposed || !m_current)
        co_return false;
    const quint64 generation = m_generation;
    const PlayableSource source = *m_current;
    auto op = [this, source, generation]() { return reopenInEngine(source, generation); };
    co_return co_await queueEngineOp(std::move(op));
}

// Makes one attempt with the default agent and sets no error: the bool goes back to recovery, and
// a final text comes from onRecoveryGaveUp().
QCoro::Task<bool> LiveChannelPlayer::reopenInEngine(PlayableSource source, quint64 generation)
{
    if (m_disposed || generation != m_generation)
        co_return false;
    const MpvOpenResult result = co_await openInEngine(source, PlayableSource::defaultUserAgent());
    co_return result.ok();
}

QCoro::Task<bool> LiveChannelPlayer::engineStop()
{
    QPointer<LiveChannelPlayer> self(this);
    if (m_player) {
        const MpvReply reply = co_await m_player->stop();
        Q_UNUSED(reply);
    }
    // Cleared here as well as in onEndFile(), so playback shows as stopped once the engine has
    // answered, whatever the reply was.
    if (self && !m_disposed) {
        m_fileLoaded = false;
        onPlayingChanged(false);
    }
    co_return true;
}

// --- Opening and stopping --------------------------------------------------------------

QCoro::Task<> LiveChannelPlayer::open(PlayableSource source)
{
    if (m_disposed)
        co_return;
    // Opening the channel already shown is a no-op, unless it carries an error: then the same
    // address is opened again, which makes a retry possible.
    if (m_current && m_current->url == source.url && !m_error)
        co_return;
    QPointer<LiveChannelPlayer> self(this);
    // The engine would go on writing the next channel into the running recording.
    if (isRecording() && (!m_current || m_current->url != source.url))
        endRecordingNow();
    // A start under way was for the channel as it was; its recording is turned off
    // before this open reaches the engine, so the next channel never records under it.
    abandonRecordingStart();
    if (!source.isValid()) {
        // The error replaces the channel on screen, so its stream must not play on.
        const quint64 generation = ++m_generation;
        Q_UNUSED(generation);
        m_current = source;
        m_error = PlayerErrorMessages::forInvalidLink(&source);
        m_recoveryMessage.reset();
        m_stallTimer->stop();
        m_confirmTimer->stop();
        recovery().reset();
        m_loading = false;
        notify();
        auto op = [this]() { return engineStop(); };
        co_await queueEngineOp(std::move(op));
        co_return;
    }
    // The state changes at once, before the engine's turn comes, so the views show the new channel
    // as loading while the old operation is still ending.
    const quint64 generation = ++m_generation;
    m_current = source;
    m_error.reset();
    m_recoveryMessage.reset();
    m_stallTimer->stop();
    m_confirmTimer->stop();
    recovery().reset();
    m_loading = true;
    notify();
    holdWakeLock(true);
    // Source and generation are copied into the operation: by its turn m_current and m_generation
    // may belong to another channel.
    auto op = [this, source, generation]() { return engineOpen(source, generation); };
    co_await queueEngineOp(std::move(op));
}

QCoro::Task<> LiveChannelPlayer::stop()
{
    if (m_disposed)
        co_return;
    QPointer<LiveChannelPlayer> self(this);
    // The recording ends before the generation and channel are cleared and before the engine stop
    // is queued.
    if (isRecording()) {
        const std::optional<QString> ended = co_await stopRecording();
        Q_UNUSED(ended);
        if (!self || m_disposed)
            co_return;
    }
    abandonRecordingStart();
    // Overtakes queued opens and reopens, and makes a recording start under way see that its
    // channel is gone.
    ++m_generation;
    m_current.reset();
    m_fullscreen = false;
    m_error.reset();
    m_recoveryMessage.reset();
    m_stallTimer->stop();
    m_confirmTimer->stop();
    recovery().reset();
    m_loading = false;
    notify();
    holdWakeLock(false);
    auto op = [this]() { return engineStop(); };
    co_await queueEngineOp(std::move(op));
}

// Only asks the engine. m_playing follows when the "pause" property comes back through
// onPropertyChanged().
void LiveChannelPlayer::togglePlay()
{
    if (m_disposed || !m_player)
        return;
    if (m_player->isPaused())
        m_player->play();
    else
        m_player->pause();
}

void LiveChannelPlayer::enterFullscreen()
{
    if (m_disposed || m_fullscreen)
        return;
    m_fullscreen = true;
    notify();
}

void LiveChannelPlayer::exitFullscreen()
{
    if (m_disposed || !m_fullscreen)
        return;
    m_fullscreen = false;
    notify();
}

// --- Recording -------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> LiveChannelPlayer::startRecording()
{
    // Starting while a recording runs hands back the running one's path.
    if (m_recordingPath)
        co_return QString(*m_recordingPath);
    if (m_disposed || !m_current || !m_player || m_recordingStart)
        co_return std::nullopt;
    // From here the start can be overtaken at each await. The serial tells attempts apart: if
    // attempt 1 is abandoned and attempt 2 begins, m_recordingStart holds 2 and attempt 1 must not
    // go on.
    QPointer<LiveChannelPlayer> self(this);
    // Marked before the first await: the channel (generation) the file is named after.
    const quint64 attempt = ++m_recordingSerial;
    const quint64 channel = m_generation;
    m_recordingStart = attempt;
    const auto current = [&] {
        return self && !m_disposed && m_player && m_generation == channel && m_recordingStart == attempt;
    };
    // Gives up before the engine has seen the path, so the file can be removed directly. The
    // marker is cleared only if it is still this attempt's, or a newer start would lose its own.
    const auto abandon = [&](const QString &path) {
        if (!path.isEmpty())
            QFile::remove(path);
        if (self && m_recordingStart == attempt)
            m_recordingStart.reset();
        return std::optional<QString>();
    };
    RecordingStorageService &storage =
            m_services.recordings ? *m_services.recordings : RecordingStorageService::instance();
    QString path;
    try {
        path = co_await storage.createRecordingPath(true, m_current->title);
    } catch (const std::exception &) {
        co_return abandon(QString());
    }
    if (!current())
        co_return abandon(path);
    const Link discarded = std::make_shared<detail::SharedOutcome<void>>();
    // Stored before the request is sent: from now on the engine may write the file, and whoever
    // abandons the start needs the path and the link to clean up.
    m_starting = StartingRecording{path, discarded};
    const MpvReply reply = co_await m_player->setMpvPropertyAsync(QStringLiteral("stream-record"), path);
    if (!current()) {
        // Zapped, stopped or disposed meanwhile (abandonRecordingStart() has taken the
        // file): done once the file is gone.
        if (self && m_starting && m_starting->discarded == discarded)
            abandonRecordingStart();
        if (!discarded->done)
            co_await detail::OutcomeAwaiter<void>(discarded);
        co_return std::nullopt;
    }
    m_starting.reset();
    m_recordingStart.reset();
    // The engine refused the path, so nothing records into it and the file goes at once.
    if (!reply.ok()) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    // Only now does isRecording() turn true; until then m_recordingStart stands for the start.
    m_recordingPath = path;
    watchRecording(path);
    notify();
    co_return path;
}

void LiveChannelPlayer::watchRecording(const QString &path)
{
    m_recordingWatch = new RecordingWriteWatch(m_player.get(), path, this);
    connect(m_recordingWatch, &RecordingWriteWatch::writeFailed, this, [this, path](bool diskFull) {
        // Ignores a failure reported for a path that is no longer the current recording.
        if (m_recordingPath != path)
            return;
        endRecordingNow();
        // Nothing more reaches the file: its size now is what was kept.
        const qint64 kept = QFileInfo(path).size();
        PerfLog::_emit(QStringLiteral("REC ended: file not written path=") + path + QStringLiteral(" bytes=")
                       + QString::number(kept));
        emit recordingEnded(RecordingWriteWatch::endedText(diskFull, kept, path));
    });
}

void LiveChannelPlayer::abandonRecordingStart()
{
    // Clearing the marker is enough while the path is still being created: startRecording() then
    // finds itself overtaken and removes the file. Once the engine has the path, the cleanup below
    // is needed too.
    m_recordingStart.reset();
    if (!m_starting)
        return;
    // Moved out before the cleanup starts, so a second call finds nothing and the file is
    // discarded once.
    StartingRecording starting = std::move(*m_starting);
    m_starting.reset();
    detach(discardRecording(m_player.get(), std::move(starting.path), std::move(starting.discarded)),
           "live player: abandoned recording");
}

QCoro::Task<> LiveChannelPlayer::discardRecording(MpvPlayer *engine, QString path, Link discarded)
{
    // The engine may have taken the path: off first, then the file goes once no
    // demuxer made before the off is left, since one that has not yet seen the off
    // would make the file again (the engine takes requests in order, so the open or
    // stop that follows never records).
    if (engine) {
        // Sent before the first suspension, therefore ahead of an open or stop the caller queues
        // next.
        detach(discardResult(engine->setMpvPropertyAsync(QStringLiteral("stream-record"), QString())),
               "live player: abandoned recording off");
        co_await engine->filesClosed();
    }
    QFile::remove(path);
    // Wakes a startRecording() waiting for its file to be gone, so it answers only after the
    // removal.
    settle(discarded);
}

void LiveChannelPlayer::endRecordingNow()
{
    // Also covers a recording that is still starting, so callers need not tell the two apart.
    abandonRecordingStart();
    if (m_recordingWatch) {
        m_recordingWatch->disconnect(this);
        m_recordingWatch->deleteLater(); // it may be the sender of the call that ends it
        m_recordingWatch = nullptr;
    }
    // Returning here without a recording avoids a needless request and change signal.
    if (!m_recordingPath)
        return;
    if (m_player)
        detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("stream-record"), QString())),
               "live player: end recording");
    m_recordingPath.reset();
    notify();
}

QCoro::Task<std::optional<QString>> LiveChannelPlayer::stopRecording()
{
    if (!m_recordingPath)
        co_return std::nullopt;
    // Copied first, because endRecordingNow() clears the member.
    const QString path = *m_recordingPath;
    endRecordingNow();
    co_return path;
}

QCoro::Task<std::pair<bool, std::optional<QString>>> LiveChannelPlayer::toggleRecording()
{
    if (m_recordingPath) {
        const std::optional<QString> ended = co_await stopRecording();
        co_return std::make_pair(false, ended);
    }
    const std::optional<QString> started = co_await startRecording();
    co_return std::make_pair(started.has_value(), started);
}

// --- Engine events ---------------------------------------------------------------------

void LiveChannelPlayer::wire()
{
    MpvPlayer *engine = m_player.get();
    // The connections are kept so that dispose() can cut them before the engine is stopped and
    // released.
    m_subscriptions.append(connect(engine, &MpvPlayer::propertyChanged, this, &LiveChannelPlayer::onPropertyChanged));
    m_subscriptions.append(connect(engine, &MpvPlayer::endFile, this, &LiveChannelPlayer::onEndFile));
    m_subscriptions.append(connect(engine, &MpvPlayer::fileLoaded, this, [this] {
        m_fileLoaded = true;
        onPlayingChanged(m_player && !m_player->isPaused());
    }));
    // A new file is not playing until it has loaded, whatever "pause" says.
    m_subscriptions.append(connect(engine, &MpvPlayer::startFile, this, [this](qint64) {
        m_fileLoaded = false;
        onPlayingChanged(false);
    }));
    // The first two drive onPropertyChanged(); "time-pos" and "vid" are read on demand through
    // observedValue(), by the confirm timer and by borrowVideo().
    for (const char *name : {"pause", "paused-for-cache", "time-pos", "vid"})
        engine->observe(QString::fromLatin1(name));
}

void LiveChannelPlayer::onPropertyChanged(const QString &name, const QVariant &value)
{
    if (m_disposed)
        return;
    // An unpaused engine with no file loaded does not count as playing.
    if (name == QLatin1String("pause"))
        onPlayingChanged(m_fileLoaded && !value.toBool());
    else if (name == QLatin1String("paused-for-cache") && m_fileLoaded)
        onBuffering(value.toBool());
}

void LiveChannelPlayer::onEndFile(const MpvEndFile &info)
{
    if (m_disposed)
        return;
    m_fileLoaded = false;
    onPlayingChanged(false);
    // Ends caused by our own opens and stops (and an open's own failure) belong to them.
    if (m_engineOps > 0)
        return;
    if (info.reason == MpvEndReason::Error)
        onEngineError(info.errorText.isEmpty() ? QStringLiteral("error") : info.errorText);
    else if (info.reason == MpvEndReason::Eof && m_current)
        // A live stream has no end: the server cut it.
        onEngineError(QStringLiteral("end of stream"));
}

// Buffering shows as loading and starts the stall countdown; data flowing again stops both.
void LiveChannelPlayer::onBuffering(bool buffering)
{
    if (m_loading != buffering) {
        m_loading = buffering;
        notify();
    }
    if (buffering)
        armStallWatchdog();
    else
        m_stallTimer->stop();
}

void LiveChannelPlayer::armStallWatchdog()
{
    // Each new report of buffering starts the full 12 s afresh, and without a channel there is
    // nothing to recover.
    m_stallTimer->stop();
    if (m_current)
        m_stallTimer->start(kStallMs);
}

// Repeated reports are dropped, so the confirm countdown is not restarted by a second signal for
// the same state. Playing clears the error and notes the position the confirm timer compares with.
void LiveChannelPlayer::onPlayingChanged(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    if (playing) {
        m_stallTimer->stop();
        m_error.reset();
        m_confirmTimer->stop();
        m_confirmFrom = m_player ? m_player->observedValue(QStringLiteral("time-pos")).toDouble() : 0.0;
        m_confirmTimer->start(kConfirmMs);
    } else {
        m_confirmTimer->stop();
    }
    notify();
}

void LiveChannelPlayer::onEngineError(const QString &text)
{
    if (m_disposed || text.trimmed().isEmpty())
        return;
    // With no channel there is no source to reopen, so the error is shown directly.
    if (!m_current) {
        m_error = PlayerErrorMessages::forLivePreview();
        notify();
        return;
    }
    recovery().start();
}

void LiveChannelPlayer::onRecoveryChanged()
{
    if (m_disposed || !m_recovery)
        return;
    const QString status = m_recovery->statusMessage();
    // An empty status becomes no value, the form the rest of the class uses for no message.
    m_recoveryMessage = status.isEmpty() ? std::nullopt : std::optional<QString>(status);
    const PlaybackRecoveryState state = m_recovery->state();
    // While recovery is still trying, its message replaces an older error; in other states the
    // error stays.
    if (state == PlaybackRecoveryState::waiting || state == PlaybackRecoveryState::reconnecting
        || state == PlaybackRecoveryState::offline)
        m_error.reset();
    notify();
}

void LiveChannelPlayer::onRecoveryGaveUp(bool offline)
{
    if (m_disposed)
        return;
    m_recoveryMessage.reset();
    const PlayableSource *source = m_current ? &*m_current : nullptr;
    m_error = offline ? PlayerErrorMessages::forOffline() : PlayerErrorMessages::forServerDown(source);
    m_loading = false;
    notify();
}

QVariantMap LiveChannelPlayer::previewTexts() const
{
    return {{QStringLiteral("fullscreen"), AppStrings::tr(QStringLiteral("Reproduciendo en pantalla completa"))},
            {QStringLiteral("select"), AppStrings::tr(QStringLiteral("Selecciona un canal para vista previa"))}};
}

// --- The video output ------------------------------------------------------------------

void LiveChannelPlayer::borrowVideo(QQuickItem *area, int pictureMode)
{
    if (m_disposed || !area)
        return;
    if (!m_video) {
        // The QObject parent set here decides the item's lifetime, while the visual parent changes
        // with each borrower. A borrowing view therefore does not own the item.
        m_video = new MpvVideoItem();
        m_video->setParent(this);
        // A channel that started before the render context existed has no video
        // output: choose its video track again instead of reopening the stream.
        connect(m_video, &MpvVideoItem::renderContextReadyChanged, this, [this] {
            if (!m_video->isRenderContextReady() || !m_player || !m_fileLoaded)
                return;
            const QVariant track = m_player->observedValue(QStringLiteral("vid"));
            // A selected track "2" is switched off and then back to "2"; with "no", an empty or an
            // invalid value the engine is asked for "auto".
            const QString chosen = track.isValid() && track.toString() != QLatin1String("no") && !track.toString().isEmpty()
                                           ? track.toString()
                                           : QStringLiteral("auto");
            detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("vid"), QStringLiteral("no"))),
                   "live player: video track off");
            detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("vid"), chosen)),
                   "live player: video track again");
        });
        // If the engine is still starting, startEngine() attaches the item once it is there.
        if (m_player)
            m_video->setPlayer(m_player.get());
    }
    disconnect(m_areaWatch);
    m_videoArea = area;
    m_video->setParentItem(area);
    m_video->setPosition(QPointF(0, 0));
    m_video->setSize(area->size());
    // Undoes the transparency set by parkVideo().
    m_video->setOpacity(1.0);
    m_video->setPictureMode(MpvVideoItem::PictureMode(pictureMode));
    m_areaWatch = connect(area, &QQuickItem::widthChanged, m_video, [this] {
        if (m_videoArea)
            m_video->setSize(m_videoArea->size());
    });
    m_areaWatch2 = connect(area, &QQuickItem::heightChanged, m_video, [this] {
        if (m_videoArea)
            m_video->setSize(m_videoArea->size());
    });
}

void LiveChannelPlayer::returnVideo(QQuickItem *area)
{
    // Only the area that holds the picture can give it back. When full screen borrows it from the
    // preview, a later return by the preview is ignored and full screen keeps it.
    if (!m_video || area != m_videoArea)
        return;
    parkVideo();
}

void LiveChannelPlayer::parkVideo()
{
    disconnect(m_areaWatch);
    disconnect(m_areaWatch2);
    // Looked up before m_videoArea is cleared. If the area is already destroyed the QPointer is
    // null, and the item's own window is asked instead.
    QQuickWindow *window = m_videoArea ? m_videoArea->window() : m_video->window();
    m_videoArea = nullptr;
    // Parked in the window, not out of it: leaving the window would free the render
    // context, and the engine turns video off for the rest of the file when it goes.
    if (window) {
        m_video->setParentItem(window->contentItem());
        // Kept in the scene, but tiny, behind its siblings and fully transparent.
        m_video->setSize(QSizeF(2, 2));
        m_video->setZ(-1);
        m_video->setOpacity(0.0);
    }
}

// --- Disposal --------------------------------------------------------------------------

void LiveChannelPlayer::dispose()
{
    if (m_disposed)
        return;
    // Set first, so the teardown below emits no changed() and coroutines that resume later stop at
    // their checks.
    m_disposed = true;
    // Needs m_player to turn the recording off, so it must come before the engine is moved away.
    endRecordingNow();
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    m_stallTimer->stop();
    m_confirmTimer->stop();
    if (m_recovery) {
        disconnect(m_recovery, nullptr, this, nullptr);
        m_recovery->dispose();
    }
    holdWakeLock(false);
    // The item lets go of the engine before its release begins.
    if (m_video)
        m_video->setPlayer(nullptr);
    detach(disposeEngineLater(m_tail, std::move(m_player)), "live player: engine release");
}

// Uses no members: link and engine are held by the frame, so it can finish after the player is
// destroyed. Owning the engine here also keeps it alive for an operation still using its pointer
// during the wait.
QCoro::Task<> LiveChannelPlayer::disposeEngineLater(Link tail, std::unique_ptr<MpvPlayer> engine)
{
    // The engine operation still running is given a moment to finish; an open the
    // server never answers does not hold the engine for longer than that.
    // The program ending cuts the wait short: the engine is then released at once,
    // rather than left with this frame parked on a clock that no longer runs.
    const qint64 until = Clock::instance().monotonicMs() + kDisposeWaitMs;
    // Polls every 50 ms up to kDisposeWaitMs, at most about 100 rounds, and leaves as soon as the
    // last link is settled.
    while (tail && !tail->done && Clock::instance().monotonicMs() < until) {
        const bool waited = co_await Clock::instance().sleepUnlessGoneMs(QCoreApplication::instance(), 50);
        if (!waited) {
            engine.reset();
            co_return;
        }
    }
    if (!engine)
        co_return;
    // A failing stop must not keep the engine from being released below.
    try {
        const MpvReply reply = co_await engine->stop();
        Q_UNUSED(reply);
    } catch (...) {
    }
    engine.reset();
}

} // namespace tesk
