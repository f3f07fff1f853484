/*
 * Answers a broken stream with one step per failure: another user agent, then software decoding,
 * then either a reconnection or an error message, depending on whether playback had started. The
 * two tried flags record how far this went, so startOver() has to run for a new opening to get
 * every step again. The retries are coroutines that copy the source first and, after reopening, go
 * on only if this object and the same engine are still there. The kept place links them:
 * noteBreak() stores it, resumePoint() supplies it for the seek, and confirmed playback clears it.
 */
#include "playback/stream_failure_handler.h"

#include "content/network/connectivity_probe.h"
#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/mpv_player.h"
#include "playback/engine/playback_recovery.h"
#include "playback/engine/player_error_messages.h"
#include "playback/engine/stream_address_log.h"
#include "playback/engine/stream_options.h"
#include "playback/playback_session.h"

namespace tesk {

using std::chrono::milliseconds;

StreamFailureHandler::StreamFailureHandler(PlaybackSession &session, InternetReachability *reachability,
                                           QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_reachability(reachability)
    , m_stallTimer(Clock::instance().createTimer(this))
    , m_playConfirmTimer(Clock::instance().createTimer(this))
{
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &ClockTimer::timeout, this, [this] {
        if (!m_session.isBuffering())
            return;
        PerfLog::_emit(QStringLiteral("PLAYER stall 12s → reconectando"));
        // Comes before the reconnection, whose reopening can put the engine back at zero.
        noteBreak();
        recovery().start();
    });
    m_playConfirmTimer->setSingleShot(true);
    // Being in the playing state is not enough, the position must have moved too: from 60 s, a
    // check that still finds 60 s confirms nothing. The timer is single-shot, so a check that
    // fails is not repeated until playbackRunning() is called again.
    connect(m_playConfirmTimer, &ClockTimer::timeout, this, [this] {
        if (m_session.isDisposed() || !m_session.player() || !m_session.isPlaying()
            || m_session.position() <= m_confirmFrom)
            return;
        recovery().reportPlaying();
        // Playback confirmed short of the kept place does not clear it: with 40:00 kept and
        // playback running at 0:05, the next reopening still seeks to 40:00.
        if (m_placeReached && m_session.position() >= *m_placeReached)
            m_placeReached.reset();
    });
}

PlaybackRecovery &StreamFailureHandler::recovery()
{
    if (!m_recovery) {
        m_recovery = new PlaybackRecovery([this](bool offline) { onRecoveryGaveUp(offline); },
                                          [this]() { return reopenForRecovery(); }, m_reachability, this);
        // The probe reads the source when it runs, because one recovery object serves every source
        // opened during this handler's life.
        m_recovery->setServerProbe([this]() {
            const std::optional<PlayableSource> &source = m_session.source();
            return ConnectivityProbe::serverAnswers(source ? source->url : QString());
        });
        connect(m_recovery, &PlaybackRecovery::changed, this, &StreamFailureHandler::changed);
    }
    return *m_recovery;
}

QString StreamFailureHandler::statusMessage() const
{
    // Reads the pointer rather than calling recovery(), so asking for the status creates nothing.
    return m_recovery ? m_recovery->statusMessage() : QString();
}

void StreamFailureHandler::startOver(bool decodingInSoftware)
{
    m_stallTimer->stop();
    m_playConfirmTimer->stop();
    recovery().reset();
    m_triedAlternateUserAgent = false;
    // If decoding is already in software, that retry would only repeat the same opening, so it
    // counts as used.
    m_triedSoftwareDecoder = decodingInSoftware;
    m_placeReached.reset();
}

void StreamFailureHandler::playbackRunning()
{
    m_stallTimer->stop();
    m_playConfirmTimer->stop();
    // Each report restarts the measurement: reports at 0 s and 3 s lead to a single check at 8 s,
    // against the position noted at 3 s.
    m_confirmFrom = m_session.position();
    m_playConfirmTimer->start(kPlayConfirmMs);
}

void StreamFailureHandler::playbackPaused()
{
    m_playConfirmTimer->stop();
}

void StreamFailureHandler::bufferingStarted()
{
    m_stallTimer->stop();
    // Buffering before playback has started is not timed here, so a slow first opening does not
    // set off a reconnection.
    if (m_session.hasStarted() && m_session.source())
        m_stallTimer->start(kStallMs);
}

void StreamFailureHandler::bufferingEnded()
{
    m_stallTimer->stop();
}

void StreamFailureHandler::dispose()
{
    m_stallTimer->stop();
    m_playConfirmTimer->stop();
    if (m_recovery) {
        // Disconnected first, so that a change signalled during the recovery's own disposal is not
        // passed on.
        disconnect(m_recovery, nullptr, this, nullptr);
        m_recovery->dispose();
    }
}

std::optional<QString> StreamFailureHandler::userAgentInUse() const
{
    // The flag is set when the retry begins and stays set until startOver(), so later reopenings
    // keep the alternative agent.
    return m_triedAlternateUserAgent ? std::optional<QString>(PlayableSource::alternativeUserAgent()) : std::nullopt;
}

// --- Failures -----------------------------------------------------------------------

void StreamFailureHandler::engineFailed(const QString &text)
{
    // With generation 7 being retried, an error that arrives while the session is at 7 is dropped,
    // and one at 8 is handled.
    if (text.trimmed().isEmpty() || m_retryingGeneration == m_session.requestGeneration())
        return;
    noteBreak();
    const std::optional<PlayableSource> &source = m_session.source();
    PerfLog::_emit(QStringLiteral("PLAYER engine error: ") + text + QStringLiteral(" (url=")
                    + (source ? schemeAndHost(source->url) : QStringLiteral("?")) + QLatin1Char(')'));
    if (!m_triedAlternateUserAgent && source) {
        // Both members are set before the call because a QCoro task runs at once up to its first
        // wait. A retry that ended there would clear the generation before it was stored, and
        // later errors would then be ignored.
        m_triedAlternateUserAgent = true;
        m_retryingGeneration = m_session.requestGeneration();
        detach(retryWithAlternateUserAgent(), "alternative user agent retry");
        return;
    }
    if (!m_triedSoftwareDecoder && source) {
        m_triedSoftwareDecoder = true;
        m_retryingGeneration = m_session.requestGeneration();
        detach(retryWithSoftwareDecoder(), "software decoder retry");
        return;
    }
    if (!m_session.hasStarted() || !source) {
        // The general message goes out at once, since the diagnosis has to wait for its answer and
        // may replace it later.
        emit failed(PlayerErrorMessages::defaultFor(source ? &*source : nullptr));
        detach(refineErrorMessage(), "error diagnosis");
        return;
    }
    emit reconnecting();
    recovery().start();
}

void StreamFailureHandler::userSought(milliseconds target)
{
    // Unlike noteBreak(), this can move the place backwards: 40:00 kept and a seek to 10:00 gives
    // 10:00.
    if (m_placeReached)
        m_placeReached = target;
}

void StreamFailureHandler::noteBreak()
{
    // A live stream picks up where it is now: it has no place to go back to.
    const std::optional<PlayableSource> &source = m_session.source();
    if (!source || source->isLive)
        return;
    // The maximum protects the place across failed reopenings: with 40:00 kept and the engine back
    // at zero, it stays 40:00.
    m_placeReached = std::max(m_placeReached.value_or(milliseconds(0)), m_session.position());
}

milliseconds StreamFailureHandler::resumePoint() const
{
    return m_placeReached.value_or(m_session.position());
}

QCoro::Task<> StreamFailureHandler::retryWithAlternateUserAgent()
{
    QPointer<StreamFailureHandler> self(this);
    // Held as a local so that every exit, early returns included, ends the retry.
    const auto retryEnds = endOfRetry(self, m_session.requestGeneration());
    if (!m_session.source() || !m_session.player())
        co_return;
    const QPointer<MpvPlayer> engine(m_session.player());
    const PlayableSource source = *m_session.source();
    // Read before reopening, while the engine's position still means something.
    const milliseconds resumeAt = resumePoint();
    auto reopening = m_session.reopen(source, PlayableSource::alternativeUserAgent());
    const bool opened = co_await std::move(reopening);
    // A new source has its own engine by now: this retry is over.
    if (!self || m_session.isDisposed() || !engine || engine != m_session.player())
        co_return;
    auto finishing = finishRetry(engine, source, opened, resumeAt);
    co_await std::move(finishing);
}

auto StreamFailureHandler::endOfRetry(QPointer<StreamFailureHandler> self, quint64 generation)
    -> QScopeGuard<std::function<void()>>
{
    return QScopeGuard<std::function<void()>>([self, generation] {
        // A retry that ends late must not clear a newer one's mark: the end of 7 leaves a stored 8
        // alone.
        if (self && self->m_retryingGeneration == generation)
            self->m_retryingGeneration.reset();
    });
}

QCoro::Task<> StreamFailureHandler::finishRetry(QPointer<MpvPlayer> engine, PlayableSource source, bool opened,
                                                milliseconds resumeAt)
{
    QPointer<StreamFailureHandler> self(this);
    if (opened) {
        // Zero means no seek. The engine takes seconds, so 90500 ms becomes 90.5.
        if (resumeAt.count() > 0)
            co_await engine->seek(double(resumeAt.count()) / 1000.0);
        if (!self || !engine || engine != m_session.player())
            co_return;
        engine->play();
        emit resumed();
    } else if (m_session.hasStarted()) {
        // The server may be down for a while: the reconnection waits for it, where an
        // error would end the film the user was watching.
        emit reconnecting();
        recovery().start();
    } else {
        emit failed(PlayerErrorMessages::defaultFor(&source));
    }
}

QCoro::Task<> StreamFailureHandler::retryWithSoftwareDecoder()
{
    QPointer<StreamFailureHandler> self(this);
    const auto retryEnds = endOfRetry(self, m_session.requestGeneration());
    if (!m_session.source() || !m_session.player())
        co_return;
    const QPointer<MpvPlayer> engine(m_session.player());
    const PlayableSource source = *m_session.source();
    const milliseconds resumeAt = resumePoint();
    // Decoding is switched before the reopening so that the new opening uses it. This waits too,
    // hence the check before the session is touched.
    co_await StreamOptions::applyHwdec(engine, QStringLiteral("no"));
    if (!self || m_session.isDisposed() || !engine || engine != m_session.player())
        co_return;
    auto reopening = m_session.reopen(source, userAgentInUse());
    const bool opened = co_await std::move(reopening);
    if (!self || m_session.isDisposed() || !engine || engine != m_session.player())
        co_return;
    // A live stream picks up where it is now, not where it was.
    auto finishing = finishRetry(engine, source, opened, source.isLive ? milliseconds(0) : resumeAt);
    co_await std::move(finishing);
}

QCoro::Task<> StreamFailureHandler::refineErrorMessage()
{
    if (!m_session.source())
        co_return;
    QPointer<StreamFailureHandler> self(this);
    const PlayableSource source = *m_session.source();
    auto diagnosing = PlayerErrorMessages::diagnose(source, m_reachability);
    const QString diagnosis = co_await std::move(diagnosing);
    // The diagnosis is dropped if the session has left the error state or shows another source, as
    // its text would no longer apply.
    if (!self || m_session.isDisposed() || m_session.state() != PlaybackState::error)
        co_return;
    const std::optional<PlayableSource> &current = m_session.source();
    if (!current || current->url != source.url || current->title != source.title)
        co_return;
    emit failed(diagnosis);
}

// --- Reconnection -------------------------------------------------------------------

QCoro::Task<bool> StreamFailureHandler::reopenForRecovery()
{
    if (!m_session.source() || !m_session.player())
        co_return false;
    QPointer<StreamFailureHandler> self(this);
    const QPointer<MpvPlayer> engine(m_session.player());
    const PlayableSource source = *m_session.source();
    const milliseconds resumeAt = source.isLive ? milliseconds(0) : resumePoint();
    auto reopening = m_session.reopen(source, userAgentInUse());
    const bool opened = co_await std::move(reopening);
    if (!self || !opened || !engine || engine != m_session.player())
        co_return false;
    if (resumeAt.count() > 0)
        co_await engine->seek(double(resumeAt.count()) / 1000.0);
    if (!self || !engine || engine != m_session.player())
        co_return false;
    // No signal is emitted here: the recovery gets the result, and the confirmation timer later
    // reports that playback really advances.
    engine->play();
    co_return true;
}

void StreamFailureHandler::onRecoveryGaveUp(bool offline)
{
    // The source may be gone by now, in which case the message is built from a null pointer. The
    // kept place is not cleared.
    const std::optional<PlayableSource> &source = m_session.source();
    const QString message =
        offline ? PlayerErrorMessages::forOffline() : PlayerErrorMessages::forServerDown(source ? &*source : nullptr);
    PerfLog::_emit(QStringLiteral("PLAYER reconexión agotada (offline=")
                    + (offline ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
    emit connectionLost(message);
}

} // namespace tesk
