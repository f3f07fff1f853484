// The notifier's recovery from a failing stream: the engine's error, the retries with
// another user agent or the software decoder, the diagnosis shown to the user, and the
// reconnection that gives up.
#include "playback/video_player_notifier.h"

#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/player_error_messages.h"
#include "playback/engine/stream_options.h"

#include <QScopeGuard>

namespace tesk {

using std::chrono::milliseconds;

// Works down a ladder as errors arrive: another user agent, then the software decoder, then either
// an error on screen or the reconnection. The tried flags make one source climb it instead of
// repeating a rung.
void VideoPlayerNotifier::onEngineError(const QString &text)
{
    // While a retry runs for the current request, further errors belong to the attempt it is
    // replacing and are dropped. An empty m_retryingGeneration equals no number, so errors count
    // again once the guard from endOfRetry has cleared it.
    if (text.trimmed().isEmpty() || m_retryingGeneration == m_requestGeneration)
        return;
    PerfLog::_emit(QStringLiteral("PLAYER engine error: ") + text + QStringLiteral(" (url=") + addressForLog()
                    + QLatin1Char(')'));
    // Both marks are set before the coroutine is launched, because it runs at once up to its first
    // wait and an error raised in there must already find them.
    if (!m_triedAlternateUserAgent && m_source) {
        m_triedAlternateUserAgent = true;
        m_retryingGeneration = m_requestGeneration;
        detach(retryWithAlternateUserAgent(), "alternative user agent retry");
        return;
    }
    if (!m_triedSoftwareDecoder && m_source) {
        m_triedSoftwareDecoder = true;
        m_retryingGeneration = m_requestGeneration;
        detach(retryWithSoftwareDecoder(), "software decoder retry");
        return;
    }
    // A stream that never started has nothing to reconnect to. The default message goes out first,
    // since the diagnosis has to be waited for and replaces it later.
    if (!m_hasStarted || !m_source) {
        m_state = PlaybackState::error;
        m_errorMessage = PlayerErrorMessages::defaultFor(m_source ? &*m_source : nullptr);
        emit changed();
        detach(refineErrorMessage(), "error diagnosis");
        return;
    }
    m_state = PlaybackState::buffering;
    emit changed();
    recovery().start();
}

QCoro::Task<> VideoPlayerNotifier::retryWithAlternateUserAgent()
{
    QPointer<VideoPlayerNotifier> self(this);
    // Held for the whole coroutine, so each way out, early returns included, lets errors through
    // again.
    const auto retryEnds = endOfRetry(self, m_requestGeneration);
    if (!m_source || !m_player)
        co_return;
    const QPointer<MpvPlayer> engine(m_player);
    const PlayableSource source = *m_source;
    // Read before the reopen, which would otherwise lose the place to come back to.
    const milliseconds resumeAt = position();
    const bool opened = co_await openWithHeaders(source, PlayableSource::alternativeUserAgent());
    // A new source has its own engine by now: this retry is over.
    if (!self || m_disposed || !engine || engine != m_player)
        co_return;
    co_await finishRetry(engine, source, opened, resumeAt);
}

// The guard clears the mark only if it still carries its own generation: a retry of request 4 that
// ends after request 5 began its own leaves the 5 in place. The weak pointer covers a notifier
// destroyed before the guard runs.
auto VideoPlayerNotifier::endOfRetry(QPointer<VideoPlayerNotifier> self, quint64 generation)
    -> QScopeGuard<std::function<void()>>
{
    return QScopeGuard<std::function<void()>>([self, generation] {
        if (self && self->m_retryingGeneration == generation)
            self->m_retryingGeneration.reset();
    });
}

// Shared ending of both retries. Callers have already checked that the engine is the current one,
// so the failure branch, which waits for nothing, does not check again.
QCoro::Task<> VideoPlayerNotifier::finishRetry(QPointer<MpvPlayer> engine, PlayableSource source, bool opened,
                                               milliseconds resumeAt)
{
    QPointer<VideoPlayerNotifier> self(this);
    if (opened) {
        if (resumeAt.count() > 0)
            co_await engine->seek(double(resumeAt.count()) / 1000.0);
        // The seek suspends, and a new source may have replaced the engine meanwhile; going on
        // would mark that source as playing on behalf of the old one.
        if (!self || !engine || engine != m_player)
            co_return;
        engine->play();
        m_state = PlaybackState::playing;
    } else {
        m_state = PlaybackState::error;
        m_errorMessage = PlayerErrorMessages::defaultFor(&source);
    }
    emit changed();
}

QCoro::Task<> VideoPlayerNotifier::retryWithSoftwareDecoder()
{
    QPointer<VideoPlayerNotifier> self(this);
    const auto retryEnds = endOfRetry(self, m_requestGeneration);
    if (!m_source || !m_player)
        co_return;
    const QPointer<MpvPlayer> engine(m_player);
    const PlayableSource source = *m_source;
    const milliseconds resumeAt = position();
    // Awaited before the reopen, so that the stream is opened with hardware decoding already off.
    co_await StreamOptions::applyHwdec(engine, QStringLiteral("no"));
    if (!self || m_disposed || !engine || engine != m_player)
        co_return;
    // Coming from onEngineError the user agent has already been tried, so this attempt keeps it
    // and changes the decoder on top.
    const bool opened = co_await openWithHeaders(
        source, m_triedAlternateUserAgent ? std::optional<QString>(PlayableSource::alternativeUserAgent()) : std::nullopt);
    if (!self || m_disposed || !engine || engine != m_player)
        co_return;
    // A live stream picks up where it is now, not where it was.
    co_await finishRetry(engine, source, opened, source.isLive ? milliseconds(0) : resumeAt);
}

// Swaps the default message for the diagnosed one, provided the same error is still showing when
// the answer comes.
QCoro::Task<> VideoPlayerNotifier::refineErrorMessage()
{
    if (!m_source)
        co_return;
    QPointer<VideoPlayerNotifier> self(this);
    const PlayableSource source = *m_source;
    const QString diagnosis = co_await PlayerErrorMessages::diagnose(source, m_services.reachability);
    // The user may have retried or moved on during the diagnosis. State, address and title must
    // all still match, or the text would describe another film.
    if (!self || m_disposed || m_state != PlaybackState::error || !m_source || m_source->url != source.url
        || m_source->title != source.title)
        co_return;
    m_errorMessage = diagnosis;
    emit changed();
}

// Arming again restarts the full wait and takes a fresh starting position.
void VideoPlayerNotifier::armPlayConfirm()
{
    m_playConfirmTimer->stop();
    m_confirmFrom = position();
    m_playConfirmTimer->start(kPlayConfirmMs);
}

// Each call pushes the deadline back by the whole kStallMs. The stop comes before the condition,
// so a call without a started source disarms the watchdog.
void VideoPlayerNotifier::armStallWatchdog()
{
    m_stallTimer->stop();
    if (m_hasStarted && m_source)
        m_stallTimer->start(kStallMs);
}

// Gives true only when the stream was reopened, placed and told to play on the engine it began
// with. A source change on the way counts as false.
QCoro::Task<bool> VideoPlayerNotifier::reopenForRecovery()
{
    if (!m_source || !m_player)
        co_return false;
    QPointer<VideoPlayerNotifier> self(this);
    const QPointer<MpvPlayer> engine(m_player);
    const PlayableSource source = *m_source;
    // Zero skips the seek below, so a live stream continues at its present moment.
    const milliseconds resumeAt = source.isLive ? milliseconds(0) : position();
    const bool opened = co_await openWithHeaders(
        source, m_triedAlternateUserAgent ? std::optional<QString>(PlayableSource::alternativeUserAgent()) : std::nullopt);
    if (!self || !opened || !engine || engine != m_player)
        co_return false;
    if (resumeAt.count() > 0)
        co_await engine->seek(double(resumeAt.count()) / 1000.0);
    if (!self || !engine || engine != m_player)
        co_return false;
    engine->play();
    co_return true;
}

// State and message are both set before changed goes out, so a listener does not see the error
// with an old text.
void VideoPlayerNotifier::onRecoveryGaveUp(bool offline)
{
    m_connectionLost = true;
    m_state = PlaybackState::error;
    m_errorMessage = offline ? PlayerErrorMessages::forOffline()
                             : PlayerErrorMessages::forServerDown(m_source ? &*m_source : nullptr);
    PerfLog::_emit(QStringLiteral("PLAYER reconexión agotada (offline=")
                    + (offline ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
    emit changed();
}

} // namespace tesk
