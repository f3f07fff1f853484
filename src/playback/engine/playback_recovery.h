#pragma once

#include "playback/engine/internet_reachability.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

enum class PlaybackRecoveryState { idle, waiting, reconnecting, offline, failed };

// Brings a stream back after it broke off during playback. The owning player starts
// it when a stream that had been playing stalls or fails, and reports when playback
// is confirmed again. A run waits for the internet (up to two minutes), reopens the
// stream with pauses of 2, 5 and 10 seconds, and gives up after three attempts
// without confirmed playback, after two minutes offline, or when six reopens already
// happened within 90 seconds (a stream that keeps breaking right after it comes back).
// With a server probe, an attempt also waits, the same way and as long, for the
// stream's server to answer before it reopens: a reopen while the server is down
// would only use the attempt up.
// It knows nothing of the engine: reopening, probing the server and giving up are the
// owner's callbacks.
//
// UI thread only. At most one run is active; reset(), reportPlaying() and dispose()
// end a run by raising the generation, which the run checks after every wait.
class PlaybackRecovery : public QObject {
    Q_OBJECT
public:
    // Reopens the stream at the owner; true when it opened.
    using Reopen = std::function<QCoro::Task<bool>()>;
    // Recovery gave up; `offline` tells whether the last probe found no internet.
    using GaveUp = std::function<void(bool offline)>;
    // Whether the stream's server answers now.
    using ServerProbe = std::function<QCoro::Task<bool>()>;

    static constexpr int kMaxAttempts = 3;
    static constexpr int kMaxOfflineWaits = 24;
    static constexpr qint64 kOfflineProbeIntervalMs = 5'000;
    static constexpr qint64 kReopenWindowMs = 90'000;
    static constexpr int kMaxReopensInWindow = 6;
    static constexpr qint64 kConfirmGraceMs = 8'000;
    // Pause before attempt 1, 2 and 3.
    static constexpr qint64 kPauseMs[3] = {2'000, 5'000, 10'000};

    // `reachability` null: the standard probe; otherwise it must outlive this object.
    PlaybackRecovery(GaveUp onGaveUp, Reopen reopen, InternetReachability *reachability = nullptr,
                     QObject *parent = nullptr);
    ~PlaybackRecovery() override;

    PlaybackRecoveryState state() const { return m_state; }
    int attempt() const { return m_attempt; }
    int maxAttempts() const { return kMaxAttempts; }
    quint64 generation() const { return m_generation; }
    bool isRunning() const { return m_running; }
    bool isDisposed() const { return m_disposed; }
    bool isOffline() const { return m_offline; }
    // Monotonic times (Clock::monotonicMs) of the reopen calls still counted.
    const QList<qint64> &reopenTimes() const { return m_reopenTimes; }

    // Asked after each attempt's pause, before its reopen; none: the server counts as
    // answering.
    void setServerProbe(ServerProbe probe) { m_serverAnswers = std::move(probe); }

    // Begins a run unless disposed, already running or failed.
    void start();
    // Playback is confirmed: a run in progress stops, attempts start over. The reopen
    // times are kept, so a stream that breaks again and again still hits the ceiling.
    void reportPlaying();
    // A new stream is about to open: everything starts over and the reachability
    // answer is forgotten.
    void reset();
    // Final: runs stop and listeners are released.
    void dispose();

    // The status line of the screen: the offline notice, "Reconectando… (n/3)" while
    // waiting or reconnecting, nothing when idle or failed.
    QString statusMessage() const;

signals:
    // After each change of state.
    void changed();

private:
    QCoro::Task<> run(quint64 generation);
    bool isStale(quint64 generation) const { return m_disposed || generation != m_generation; }
    void setState(PlaybackRecoveryState state);
    void giveUp(quint64 generation);
    InternetReachability &reachability() const;

    GaveUp m_onGaveUp;
    Reopen m_reopen;
    ServerProbe m_serverAnswers;
    InternetReachability *m_reachability;
    PlaybackRecoveryState m_state = PlaybackRecoveryState::idle;
    int m_attempt = 0;
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_disposed = false;
    bool m_offline = false;
    QList<qint64> m_reopenTimes;
};

} // namespace tesk
