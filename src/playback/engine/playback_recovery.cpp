/*
 * Drives a retry loop as a coroutine: start() launches run() detached, and each pass probes the
 * internet, pauses, asks the server if a probe is set, calls the owner's reopen and waits for
 * confirmation. Success is recorded only from outside, through reportPlaying(); a reopen that
 * returns true otherwise just leads to the next pass. Other calls can arrive during each co_await,
 * so run() compares its generation with the current one before it goes on. Leaving the loop ends
 * in giveUp(), after which start() does nothing until reset() or reportPlaying() brings the state
 * back to idle.
 */
#include "playback/engine/playback_recovery.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"

#include <QPointer>

#include <algorithm>

namespace tesk {

PlaybackRecovery::PlaybackRecovery(GaveUp onGaveUp, Reopen reopen, InternetReachability *reachability,
                                   QObject *parent)
    : QObject(parent)
    , m_onGaveUp(std::move(onGaveUp))
    , m_reopen(std::move(reopen))
    , m_reachability(reachability)
{
}

PlaybackRecovery::~PlaybackRecovery() = default;

InternetReachability &PlaybackRecovery::reachability() const
{
    return m_reachability ? *m_reachability : InternetReachability::standard();
}

void PlaybackRecovery::start()
{
    if (m_disposed || m_running || m_state == PlaybackRecoveryState::failed)
        return;
    // The raised number belongs to this run alone, so an earlier run still asleep in a wait finds
    // itself stale when it wakes and cannot act beside the new one.
    detach(run(++m_generation), "playback recovery run");
}

void PlaybackRecovery::reportPlaying()
{
    if (m_disposed || (m_state == PlaybackRecoveryState::idle && m_attempt == 0))
        return;
    ++m_generation;
    m_running = false;
    m_attempt = 0;
    m_offline = false;
    setState(PlaybackRecoveryState::idle);
}

void PlaybackRecovery::reset()
{
    if (m_disposed)
        return;
    ++m_generation;
    m_running = false;
    m_attempt = 0;
    m_offline = false;
    m_reopenTimes.clear();
    reachability().invalidate();
    setState(PlaybackRecoveryState::idle);
}

void PlaybackRecovery::dispose()
{
    m_disposed = true;
    ++m_generation;
    disconnect(this, &PlaybackRecovery::changed, nullptr, nullptr);
}

QString PlaybackRecovery::statusMessage() const
{
    switch (m_state) {
    case PlaybackRecoveryState::offline:
        return AppStrings::tr(QStringLiteral("Sin conexión a internet. Reintentando…"));
    case PlaybackRecoveryState::waiting:
    case PlaybackRecoveryState::reconnecting:
        return AppStrings::tr(QStringLiteral("Reconectando…")) + QStringLiteral(" (") + QString::number(m_attempt)
               + QLatin1Char('/') + QString::number(kMaxAttempts) + QLatin1Char(')');
    case PlaybackRecoveryState::idle:
    case PlaybackRecoveryState::failed:
        break;
    }
    return QString();
}

void PlaybackRecovery::setState(PlaybackRecoveryState state)
{
    // Repeated offline probes set the same state again; listeners hear of it once.
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

void PlaybackRecovery::giveUp(quint64 generation)
{
    if (isStale(generation))
        return;
    // The owner's callback may delete this object, so m_running is written afterwards only if the
    // guard still holds.
    QPointer<PlaybackRecovery> self(this);
    setState(PlaybackRecoveryState::failed);
    if (m_onGaveUp)
        m_onGaveUp(m_offline);
    if (self)
        m_running = false;
}

QCoro::Task<> PlaybackRecovery::run(quint64 generation)
{
    // The owner may delete this object while a wait is pending; the guard turns the
    // rest of the run into nothing.
    QPointer<PlaybackRecovery> self(this);
    // Tests the guard first, so a deleted object is never dereferenced.
    const auto stale = [&self, generation] { return !self || self->isStale(generation); };
    // Each wait ends early, with the run, when this object or the application goes.
    m_running = true;
    // Probes since the last reopen that found the internet, or the stream's server,
    // silent: together they wait at most two minutes.
    int silentChecks = 0;
    try {
        for (;;) {
            if (m_attempt >= kMaxAttempts)
                break;
            const bool online = co_await reachability().hasInternet();
            if (stale())
                co_return;
            if (!online) {
                m_offline = true;
                setState(PlaybackRecoveryState::offline);
                // Silent probes 1 to 24 are each followed by a 5 s wait, 120 s in all, and the
                // 25th ends the run. Being offline uses up no attempt.
                if (++silentChecks > kMaxOfflineWaits)
                    break;
                const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, kOfflineProbeIntervalMs);
                if (!waited || stale())
                    co_return;
                continue;
            }
            m_offline = false;
            // With the clock at 100000 ms the window starts at 10000: a reopen at 9999 is dropped,
            // one at 10000 still counts.
            const qint64 windowStart = Clock::instance().monotonicMs() - kReopenWindowMs;
            m_reopenTimes.erase(std::remove_if(m_reopenTimes.begin(), m_reopenTimes.end(),
                                               [windowStart](qint64 at) { return at < windowStart; }),
                                m_reopenTimes.end());
            if (m_reopenTimes.size() >= kMaxReopensInWindow)
                break;

            // Raised before the state changes, so the status line already shows 1/3 during the
            // first pause, and attempts 1, 2 and 3 pick pauses 0, 1 and 2.
            ++m_attempt;
            setState(PlaybackRecoveryState::waiting);
            const qint64 pauseMs = kPauseMs[std::clamp(m_attempt - 1, 0, 2)];
            const bool paused = co_await Clock::instance().sleepUnlessGoneMs(this, pauseMs);
            if (!paused || stale())
                co_return;

            // A reopen while the server is down would only use the attempt up: the
            // attempt waits for the server as the run waits for the internet.
            bool serverAnswers = true;
            // Without a probe the loop is skipped and serverAnswers stays true.
            while (m_serverAnswers) {
                serverAnswers = co_await m_serverAnswers();
                if (stale())
                    co_return;
                // Shares its count with the offline waits: after 10 silent internet probes, only
                // 14 waits remain for the server.
                if (serverAnswers || ++silentChecks > kMaxOfflineWaits)
                    break;
                const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, kOfflineProbeIntervalMs);
                if (!waited || stale())
                    co_return;
            }
            // The break above leaves only the inner loop; this one ends the run, with m_offline
            // false because the internet did answer.
            if (!serverAnswers)
                break;

            setState(PlaybackRecoveryState::reconnecting);
            // Noted before the call, so a reopen that fails or throws counts towards the window
            // too.
            m_reopenTimes.append(Clock::instance().monotonicMs());
            const bool reopened = co_await m_reopen();
            if (stale())
                co_return;
            if (reopened) {
                // The owner confirms playback within this grace (which ends the run);
                // otherwise the next attempt follows.
                const bool graceOver = co_await Clock::instance().sleepUnlessGoneMs(this, kConfirmGraceMs);
                if (!graceOver || stale())
                    co_return;
            }
            // Reached whether the reopen worked or not, giving the next attempt its full allowance
            // of waits.
            silentChecks = 0;
        }
    } catch (...) {
        // A failing reopen counts as giving up.
        if (stale())
            co_return;
    }
    // An exception from either probe ends here as well, just like one from the reopen.
    giveUp(generation);
}

} // namespace tesk
