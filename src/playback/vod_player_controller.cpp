#include "playback/vod_player_controller.h"

#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/player_error_messages.h"
#include "playback/engine/recording_storage_service.h"
#include "playback/engine/stream_address_log.h"
#include "playback/engine/stream_options.h"
#include "playback/tracks/playback_language_repository.h"
#include "playback/history/watch_history_repository.h"

#include <QDebug>
#include <QElapsedTimer>

#include <cmath>

namespace tesk {

using std::chrono::milliseconds;

namespace {

QCoro::Task<> relayCompletion(MpvPending<bool> from, MpvPending<bool> to)
{
    co_await from;
    to.complete(true);
}

// True when `pending` completes within `ms` of the process clock, false when the time
// runs out first. What it waits on is left running either way. The time-out is a timer
// owned by this wait, not a sleeping coroutine, so it ends with the wait instead of
// sleeping out its whole time after the operation has finished.
QCoro::Task<bool> completesWithin(MpvPending<bool> pending, qint64 ms)
{
    MpvPending<bool> first;
    detach(relayCompletion(pending, first), "pending relay");
    const std::unique_ptr<ClockTimer> timeOut(Clock::instance().createTimer());
    timeOut->setSingleShot(true);
    QObject::connect(timeOut.get(), &ClockTimer::timeout, [first]() mutable { first.complete(false); });
    timeOut->start(ms);
    const bool completed = co_await first;
    co_return completed;
}

// A player whose open outlived the close: released once the open ends, so libmpv is
// never torn down under an open it is still running.
QCoro::Task<> releaseAfterOpen(MpvPlayer *player, MpvPending<bool> open)
{
    QPointer<MpvPlayer> guard(player);
    co_await open;
    delete guard.data();
    PerfLog::_emit(QStringLiteral("PLAYER dispose aplazado completado"));
}

QString wholeSeconds(milliseconds value)
{
    return QString::number(value.count() / 1000);
}

// `services` with the process-wide ones where it names none.
VideoPlayerServices withProcessServices(VideoPlayerServices services)
{
    services.engine.keepOpen = true;
    if (!services.history)
        services.history = &WatchHistoryRepository::instance();
    if (!services.languages)
        services.languages = &PlaybackLanguageRepository::instance();
    if (!services.recordings)
        services.recordings = &RecordingStorageService::instance();
    if (!services.reachability)
        services.reachability = &InternetReachability::standard();
    return services;
}

} // namespace

VodPlayerController::VodPlayerController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(withProcessServices(std::move(services)))
    , m_failures(new StreamFailureHandler(*this, m_services.reachability, this))
    , m_tracks(new TrackSelection(*this, m_services.languages, this))
    , m_recorder(new StreamRecorder(*this, m_services.recordings, this))
    , m_watchPositions(m_services.history)
{
    const auto makeTimer = [this](auto onTimeout) {
        ClockTimer *timer = Clock::instance().createTimer(this);
        timer->setSingleShot(true);
        connect(timer, &ClockTimer::timeout, this, onTimeout);
        return timer;
    };
    m_controlsTimer = makeTimer([this] { emit changed(); });
    m_resumeNoticeTimer = makeTimer([this] {
        m_resumePosition.reset();
        emit changed();
    });
    connectParts();
}

void VodPlayerController::connectParts()
{
    connect(m_failures, &StreamFailureHandler::changed, this, &VodPlayerController::changed);
    connect(m_failures, &StreamFailureHandler::failed, this, &VodPlayerController::showError);
    connect(m_failures, &StreamFailureHandler::reconnecting, this, [this] {
        m_state = PlaybackState::buffering;
        emit changed();
    });
    connect(m_failures, &StreamFailureHandler::resumed, this, [this] {
        m_state = PlaybackState::playing;
        emit changed();
    });
    connect(m_failures, &StreamFailureHandler::connectionLost, this, [this](const QString &message) {
        m_connectionLost = true;
        showError(message);
    });
    connect(m_tracks, &TrackSelection::changed, this, &VodPlayerController::changed);
    connect(m_recorder, &StreamRecorder::changed, this, &VodPlayerController::changed);
    connect(m_recorder, &StreamRecorder::warning, this, &VodPlayerController::recordingWarning);
}

void VodPlayerController::showError(const QString &message)
{
    m_state = PlaybackState::error;
    m_errorMessage = message;
    emit changed();
}

VodPlayerController::~VodPlayerController()
{
    if (!m_disposed)
        dispose();
}

// --- Read-only engine values -------------------------------------------------------

// The engine's values as its last events reported them: reading them from the core
// would make the UI thread wait while the core opens, seeks or reconnects.

milliseconds VodPlayerController::position() const
{
    if (!m_player)
        return milliseconds(0);
    return milliseconds(qint64(std::llround(m_player->observedValue(QStringLiteral("time-pos")).toDouble() * 1000.0)));
}

milliseconds VodPlayerController::duration() const
{
    if (!m_player)
        return milliseconds(0);
    return milliseconds(qint64(std::llround(m_player->observedValue(QStringLiteral("duration")).toDouble() * 1000.0)));
}

bool VodPlayerController::isPlaying() const
{
    return m_player && m_fileLoaded && !m_player->observedValue(QStringLiteral("pause")).toBool();
}

bool VodPlayerController::isBuffering() const
{
    return m_player && m_player->observedValue(QStringLiteral("paused-for-cache")).toBool();
}

QString VodPlayerController::resolutionLabel() const
{
    if (m_player) {
        const qint64 width = m_player->observedValue(QStringLiteral("width")).toLongLong();
        const qint64 height = m_player->observedValue(QStringLiteral("height")).toLongLong();
        if (width > 0 && height > 0)
            return QString::number(width) + QLatin1Char('x') + QString::number(height);
    }
    return QStringLiteral("—");
}

bool VodPlayerController::endOfFileIsCompletion(bool isLive, milliseconds position, milliseconds duration)
{
    return !isLive && duration.count() > 0 && position.count() >= duration.count() - kCompletionToleranceMs;
}

// --- Opening ----------------------------------------------------------------------

QCoro::Task<> VodPlayerController::loadDecoderPreference()
{
    QPointer<VodPlayerController> self(this);
    const PlayerSettingsRepository settings(m_services.preferences);
    const DecoderPreference preference = co_await settings.getDecoderPreference();
    if (self)
        m_decoderPreference = preference;
}

QCoro::Task<> VodPlayerController::switchSource(PlayableSource source)
{
    // The outgoing episode's position first: an episode that played to its end and
    // moved on by itself was never paused or closed, and would never count as watched.
    detach(saveWatchHistory(), "watch position before a queue move");
    auto opening = initPlayer(std::move(source));
    co_await std::move(opening);
}

QCoro::Task<> VodPlayerController::initPlayer(PlayableSource source)
{
    if (m_disposed)
        co_return;
    QPointer<VodPlayerController> self(this);
    // A newer opening (or dispose) takes over: this one stops at its next wait, so two
    // openings never both make an engine.
    const quint64 request = ++m_requestGeneration;

    // A recording belongs to the stream it was started on: it ends before that
    // stream goes, never leaving "recording" shown while nothing records.
    m_recorder->endWithStream();

    m_source = source;
    m_errorMessage.reset();
    m_connectionLost = false;
    m_failures->startOver(m_decoderPreference == DecoderPreference::software);
    m_hasStarted = false;
    m_playedToEnd = false;

    if (!source.isValid()) {
        // The stream of the previous source must not go on behind the error view.
        detach(disposeEngine(), "engine release for an unplayable source");
        showError(PlayerErrorMessages::forInvalidLink(&source));
        co_return;
    }

    try {
        co_await disposeEngine();
        if (!self || !isCurrentRequest(request))
            co_return;

        auto resolving = resolveStartPosition(source);
        const milliseconds start = co_await std::move(resolving);
        if (!self || !isCurrentRequest(request))
            co_return;
        const bool resuming = start.count() > 0;
        m_resumePosition = resuming ? std::optional<milliseconds>(start) : std::nullopt;

        auto remembering = m_tracks->loadLanguageMemory(source);
        co_await std::move(remembering);
        if (!self || !isCurrentRequest(request))
            co_return;

        // The core starts on a worker thread: starting it takes the calling thread
        // for a few to tens of milliseconds.
        MpvPlayerConfig config = m_services.engine;
        auto creating = MpvPlayer::create(std::move(config));
        std::unique_ptr<MpvPlayer> made = co_await std::move(creating);
        if (!self || !isCurrentRequest(request))
            co_return;
        MpvPlayer *player = made.release();
        m_player = player;
        subscribe(player);
        emit playerChanged();

        // A close or a newer opening may release this engine while its settings go out.
        QPointer<MpvPlayer> engine(player);
        co_await StreamOptions::applyHwdec(player, DecoderPreferenceMapping::hwdecValue(m_decoderPreference));
        if (!self || !isCurrentRequest(request) || !engine)
            co_return;
        co_await StreamOptions::applyStreamResilience(player);
        if (!self || !isCurrentRequest(request) || !engine)
            co_return;

        const quint64 generation = ++m_openGeneration;
        // A newer opening may already be past its own engine release (it raises the
        // open generation only once its engine exists): this one must then neither
        // touch the fields it has reset nor open anything in the newer engine.
        const auto current = [&] {
            return self && isCurrentRequest(request) && generation == m_openGeneration && m_player == player;
        };
        auto opening = openWithHeaders(source, std::nullopt);
        bool opened = co_await std::move(opening);
        if (!current())
            co_return;
        if (!opened) {
            m_failures->noteAlternateUserAgentTried();
            auto openingAgain = openWithHeaders(source, PlayableSource::alternativeUserAgent());
            opened = co_await std::move(openingAgain);
            if (!current())
                co_return;
        }
        if (!opened) {
            auto diagnosing = PlayerErrorMessages::diagnose(source, m_services.reachability);
            const QString diagnosis = co_await std::move(diagnosing);
            if (current())
                showError(diagnosis);
            co_return;
        }

        if (resuming) {
            co_await seekWhenReady(start, generation);
            if (!current())
                co_return;
        }
        player->play();
        if (resuming) {
            // A timer of this notifier rather than a sleeping coroutine: the check
            // goes with the notifier instead of outliving it.
            ClockTimer::singleShot(kResumeVerifyMs, this, [this, start, generation] {
                detach(verifyResumeSeek(start, generation), "resume check");
            });
        }

        m_hasStarted = true;
        m_state = PlaybackState::playing;
        m_controlsTimer->start(kControlsMs);
        emit changed();
        if (m_resumePosition)
            m_resumeNoticeTimer->start(kResumeNoticeMs);
    } catch (const std::exception &error) {
        if (!self || m_disposed)
            co_return;
        PerfLog::_emit(QStringLiteral("PLAYER open exception: ") + QString::fromUtf8(error.what()));
        showError(PlayerErrorMessages::defaultFor(&source));
    }
}

QCoro::Task<bool> VodPlayerController::openWithHeaders(PlayableSource source, std::optional<QString> userAgent)
{
    MpvPlayer *player = m_player;
    if (!player)
        co_return false;
    QPointer<VodPlayerController> self(this);
    QPointer<MpvPlayer> engine(player);
    const HttpHeaders headers =
        PlayableSource::withUserAgent(source.headers, userAgent.value_or(PlayableSource::defaultUserAgent()));
    MpvOpenOptions options;
    options.startPaused = true;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        options.httpHeaders.append(it.key() + QStringLiteral(": ") + it.value());

    MpvPending<bool> inFlight;
    m_pendingOpen = inFlight;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The options are an aggregate taken by value: the task is made before it is awaited.
    auto opening = player->open(source.url.trimmed(), std::move(options));
    const MpvOpenResult result = co_await std::move(opening);
    const bool ok = result.ok();
    inFlight.complete(ok);
    if (!self)
        co_return false;
    if (m_pendingOpen && m_pendingOpen->isDone())
        m_pendingOpen.reset();
    if (!ok) {
        PerfLog::_emit(QStringLiteral("PLAYER open FAIL ua=") + userAgent.value_or(QStringLiteral("default"))
                        + QStringLiteral(" url=") + schemeAndHost(source.url) + QStringLiteral(" err=")
                        + (result.status == MpvOpenStatus::Failed ? result.errorText() : QStringLiteral("superseded")));
        co_return false;
    }
    PerfLog::_emit(QStringLiteral("PLAYER open OK en ") + QString::number(stopwatch.elapsed()) + QStringLiteral("ms"));
    if (!engine || engine != m_player)
        co_return false;
    auto attaching = m_tracks->attachExternalSubtitle(source);
    co_await std::move(attaching);
    co_return self && engine && engine == m_player;
}

QCoro::Task<> VodPlayerController::disposeEngine()
{
    QPointer<VodPlayerController> self(this);
    unsubscribe();
    MpvPlayer *player = m_player;
    m_player = nullptr;
    m_fileLoaded = false;
    std::optional<MpvPending<bool>> pending = std::move(m_pendingOpen);
    m_pendingOpen.reset();
    if (player) {
        emit playerChanged();
        if (pending && !pending->isDone()) {
            QPointer<MpvPlayer> guard(player);
            const bool finished = co_await completesWithin(*pending, kDisposeWaitMs);
            if (!finished) {
                PerfLog::_emit(QStringLiteral("PLAYER dispose APLAZADO (open en vuelo)"));
                detach(releaseAfterOpen(player, *pending), "postponed engine release");
            } else {
                delete guard.data();
            }
        } else {
            delete player;
        }
    }
    if (self)
        m_hasStarted = false;
}

// --- Engine events ------------------------------------------------------------------

void VodPlayerController::subscribe(MpvPlayer *player)
{
    unsubscribe();
    m_subscriptions.append(connect(player, &MpvPlayer::propertyChanged, this, &VodPlayerController::onPropertyChanged));
    m_subscriptions.append(connect(player, &MpvPlayer::endFile, this, &VodPlayerController::onEndFile));
    m_subscriptions.append(connect(player, &MpvPlayer::fileLoaded, this, [this] { m_fileLoaded = true; }));
    m_subscriptions.append(connect(player, &MpvPlayer::startFile, this, [this](qint64) { m_fileLoaded = false; }));
    for (const char *name :
         {"pause", "paused-for-cache", "eof-reached", "track-list", "aid", "sid", "duration", "time-pos", "width", "height"})
        player->observe(QString::fromLatin1(name));
}

void VodPlayerController::unsubscribe()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
}

void VodPlayerController::onPropertyChanged(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("pause")) {
        // The engine reports "not paused" before anything is loaded; that is no playback.
        if (m_fileLoaded)
            onPlaying(!value.toBool());
    } else if (name == QLatin1String("paused-for-cache")) {
        if (m_fileLoaded)
            onBuffering(value.toBool());
    } else if (name == QLatin1String("eof-reached")) {
        if (m_fileLoaded && value.toBool())
            onEndOfFile();
    } else if (name == QLatin1String("track-list")) {
        m_tracks->onTrackList(MpvTrack::listFromNode(value));
    } else if (name == QLatin1String("aid") || name == QLatin1String("sid")) {
        m_tracks->onCurrentTracks();
    } else if (name == QLatin1String("duration")) {
        // Only the open that waits for it: a length reported for an earlier file
        // must not start the newer file's resume seek.
        if (value.toDouble() > 0 && m_durationSeen && m_durationSeen->first == m_openGeneration)
            m_durationSeen->second.complete(true);
    }
}

void VodPlayerController::onEndFile(const MpvEndFile &info)
{
    const bool wasLoaded = m_fileLoaded;
    m_fileLoaded = false;
    // The failure of an open in flight is that open's result, handled where it waits.
    if (m_pendingOpen && !m_pendingOpen->isDone())
        return;
    if (info.reason == MpvEndReason::Error)
        m_failures->engineFailed(info.errorText.isEmpty() ? QStringLiteral("error") : info.errorText);
    else if (info.reason == MpvEndReason::Eof && wasLoaded)
        onEndOfFile();
}

void VodPlayerController::onBuffering(bool buffering)
{
    if (buffering) {
        m_state = PlaybackState::buffering;
        m_failures->bufferingStarted();
    } else {
        m_failures->bufferingEnded();
        if (isPlaying())
            m_state = PlaybackState::playing;
    }
    emit changed();
}

void VodPlayerController::onPlaying(bool playing)
{
    if (playing) {
        m_state = PlaybackState::playing;
        m_connectionLost = false;
        m_failures->playbackRunning();
    } else if (m_state != PlaybackState::error) {
        m_failures->playbackPaused();
        m_state = PlaybackState::paused;
    }
    emit changed();
}

void VodPlayerController::onEndOfFile()
{
    // libmpv ends a stream the server cut with "end of file" too: only the end of a
    // film's known length counts as completion; anything else is a failure to recover.
    if (m_source && endOfFileIsCompletion(m_source->isLive, position(), duration())) {
        if (m_state == PlaybackState::error)
            return;
        m_state = PlaybackState::paused;
        m_playedToEnd = true;
        emit changed();
        emit playbackCompleted();
        return;
    }
    m_failures->engineFailed(QStringLiteral("stream ended before its end"));
}

// --- Resume -------------------------------------------------------------------------

QCoro::Task<> VodPlayerController::seekWhenReady(milliseconds target, quint64 generation)
{
    if (!m_player)
        co_return;
    QPointer<VodPlayerController> self(this);
    if (duration().count() == 0) {
        MpvPending<bool> seen;
        m_durationSeen = std::make_pair(generation, seen);
        co_await completesWithin(seen, kDurationWaitMs);
        if (!self)
            co_return;
        if (m_durationSeen && m_durationSeen->first == generation)
            m_durationSeen.reset(); // a newer open's wait stays
    }
    if (generation != m_openGeneration || !m_player)
        co_return;
    PerfLog::_emit(QStringLiteral("RESUME seek→") + wholeSeconds(target) + QStringLiteral("s dur=")
                    + wholeSeconds(duration()) + QStringLiteral("s"));
    co_await m_player->seek(double(target.count()) / 1000.0);
}

QCoro::Task<> VodPlayerController::verifyResumeSeek(milliseconds target, quint64 generation)
{
    if (!m_player || generation != m_openGeneration)
        co_return;
    const milliseconds at = position();
    PerfLog::_emit(QStringLiteral("RESUME check pos=") + wholeSeconds(at) + QStringLiteral("s target=")
                    + wholeSeconds(target) + QStringLiteral("s"));
    if (at.count() < target.count() - kResumeToleranceMs) {
        PerfLog::_emit(QStringLiteral("RESUME re-seek→") + wholeSeconds(target) + QStringLiteral("s"));
        co_await m_player->seek(double(target.count()) / 1000.0);
    }
}

// --- Watch history ------------------------------------------------------------------

QCoro::Task<milliseconds> VodPlayerController::resolveStartPosition(PlayableSource source)
{
    return m_watchPositions.startPosition(std::move(source));
}

QCoro::Task<> VodPlayerController::saveWatchHistory()
{
    // At its end a file reports the time of its last frame, short of its length (a
    // whole second short on a short clip): a file that played to its end is saved as
    // watched to its end. A seek the engine has not reported back yet (a close at once
    // after a scrub) counts where it goes: that is the position the user chose. While
    // the stream is broken, the engine may stand at zero after a reopen that failed:
    // the place the user had reached counts.
    const std::optional<double> seeking = m_player ? m_player->pendingSeekTarget() : std::nullopt;
    const milliseconds engineAt = seeking ? milliseconds(qint64(std::llround(*seeking * 1000.0))) : position();
    const milliseconds reached = std::max(engineAt, m_failures->placeReached().value_or(milliseconds(0)));
    const milliseconds at = m_playedToEnd ? std::max(reached, duration()) : reached;
    return m_watchPositions.save(m_source, at, duration());
}

// --- Transport ----------------------------------------------------------------------

void VodPlayerController::play()
{
    if (!m_player || !m_hasStarted)
        return;
    m_player->play();
    m_state = PlaybackState::playing;
    m_connectionLost = false;
    emit changed();
}

void VodPlayerController::pause()
{
    if (!m_player || !m_hasStarted)
        return;
    m_player->pause();
    m_state = PlaybackState::paused;
    emit changed();
    detach(saveWatchHistory(), "watch position on pause");
}

void VodPlayerController::togglePlay()
{
    if (isPlaying())
        pause();
    else
        play();
}

QCoro::Task<> VodPlayerController::seek(milliseconds target)
{
    if (!m_source || m_source->isLive || !m_player || !m_hasStarted)
        co_return;
    QPointer<VodPlayerController> self(this);
    m_playedToEnd = false;
    m_failures->userSought(target);
    co_await m_player->seek(double(target.count()) / 1000.0);
    if (self && !m_disposed)
        emit changed();
}

QCoro::Task<> VodPlayerController::skipForward()
{
    if (isRecording())
        co_return;
    const milliseconds target = position() + milliseconds(kSkipMs);
    const milliseconds length = duration();
    if (length.count() > 0 && target <= length)
        co_await seek(target);
}

QCoro::Task<> VodPlayerController::skipBackward()
{
    if (isRecording())
        co_return;
    co_await seek(std::max(milliseconds(0), position() - milliseconds(kSkipMs)));
}

// --- Picture and sound --------------------------------------------------------------

void VodPlayerController::setAspectRatio(AspectRatioMode mode)
{
    m_aspectMode = mode;
    emit changed();
}

void VodPlayerController::setAudioDelay(double seconds)
{
    if (!m_player || !m_hasStarted)
        return;
    m_audioDelay = std::round(seconds * 100.0) / 100.0;
    detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("audio-delay"),
                                                       QString::number(m_audioDelay, 'f', 3))),
           "audio delay");
    emit changed();
}

// --- Closing ------------------------------------------------------------------------

void VodPlayerController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    ++m_requestGeneration;
    m_controlsTimer->stop();
    m_resumeNoticeTimer->stop();
    // The parts wind down on their own from here; nothing they do reaches the screen.
    for (QObject *part : std::initializer_list<QObject *>{m_failures, m_tracks, m_recorder})
        disconnect(part, nullptr, this, nullptr);
    m_failures->dispose();
    m_recorder->dispose();
    // Reads the position at once, before the engine goes.
    detach(saveWatchHistory(), "watch position on close");
    detach(disposeEngine(), "engine release on close");
    disconnect(this, &VodPlayerController::changed, nullptr, nullptr);
    disconnect(this, &VodPlayerController::playbackCompleted, nullptr, nullptr);
    disconnect(this, &VodPlayerController::recordingWarning, nullptr, nullptr);
}

} // namespace tesk
