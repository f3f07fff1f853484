#pragma once

#include "content/models/playable_source.h"

#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tesk {

class ClockTimer;
class InternetReachability;
class MpvPlayer;
class PlaybackRecovery;
class PlaybackSession;

// What the VOD player does when its stream fails. An engine error retries with the
// alternative user agent, then with software decoding; before playback started, a
// retry that cannot reopen, or an error with no retry left, shows an error that a
// reachability probe refines. After playback started, those go to PlaybackRecovery,
// as kStallMs of buffering do: it reconnects, waiting while the internet or the
// stream's server is silent, or gives up. Playback that runs kPlayConfirmMs past
// where it resumed confirms the stream is back.
//
// Where the user had got to in a film when the stream broke is kept until playback is
// confirmed there again: a reopen that fails leaves the engine at zero, so every reopen
// seeks back to the kept place, and the controller saves it as the watch position.
//
// Part of the VOD player controller: it reads the playback through PlaybackSession,
// reopens through it, and tells the controller what to show by its signals.
// UI thread only; every wait goes through tesk::Clock.
class StreamFailureHandler : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStallMs = 12'000;
    static constexpr qint64 kPlayConfirmMs = 5'000;

    // `session` must outlive this object, and so must `reachability` (null: the
    // standard probe).
    StreamFailureHandler(PlaybackSession &session, InternetReachability *reachability, QObject *parent = nullptr);

    // Made at first use; its changes come out as changed().
    PlaybackRecovery &recovery();
    // The reconnection's status line; empty without one.
    QString statusMessage() const;

    // A new opening: timers stop, a reconnection ends and every fallback can be tried
    // again, but for software decoding when `decodingInSoftware` already.
    void startOver(bool decodingInSoftware);
    // The first opening already tried the alternative user agent.
    void noteAlternateUserAgentTried() { m_triedAlternateUserAgent = true; }

    // The controller's reports of the engine's state.
    void playbackRunning();
    void playbackPaused();
    void bufferingStarted();
    void bufferingEnded();
    // An error of the engine, or a stream that ended before its end.
    void engineFailed(const QString &text);
    // The user sought to `target`: while the stream is broken, that is where a reopen goes.
    void userSought(std::chrono::milliseconds target);

    // Where the user had got to when the stream broke, kept until playback is
    // confirmed at or past it; none while nothing is broken.
    const std::optional<std::chrono::milliseconds> &placeReached() const { return m_placeReached; }

    // Final: timers stop and the reconnection is released; nothing is reported after.
    void dispose();

signals:
    // The reconnection's state changed.
    void changed();
    // Playback failed for good with `message`, or a later diagnosis refined it.
    void failed(const QString &message);
    // A reconnection begins: the stream counts as buffering.
    void reconnecting();
    // A retry opened the stream again and it plays.
    void resumed();
    // The reconnection gave up; `message` says whether the internet or the server is gone.
    void connectionLost(const QString &message);

private:
    QCoro::Task<> retryWithAlternateUserAgent();
    QCoro::Task<> retryWithSoftwareDecoder();
    // Clears m_retryingGeneration when the retry of `generation` ends, however it ends.
    static auto endOfRetry(QPointer<StreamFailureHandler> self, quint64 generation)
        -> QScopeGuard<std::function<void()>>;
    // After a retry's reopening: resume and play, or show the error.
    QCoro::Task<> finishRetry(QPointer<MpvPlayer> engine, PlayableSource source, bool opened,
                              std::chrono::milliseconds resumeAt);
    QCoro::Task<> refineErrorMessage();
    QCoro::Task<bool> reopenForRecovery();
    void onRecoveryGaveUp(bool offline);
    // The stream broke off: keeps the furthest place the user reached in a film.
    void noteBreak();
    // Where a reopen resumes: the kept place, else the engine's position.
    std::chrono::milliseconds resumePoint() const;
    // The user agent the last successful fallback left in use.
    std::optional<QString> userAgentInUse() const;

    PlaybackSession &m_session;
    InternetReachability *m_reachability;
    PlaybackRecovery *m_recovery = nullptr;
    ClockTimer *m_stallTimer;
    ClockTimer *m_playConfirmTimer;
    std::chrono::milliseconds m_confirmFrom{0};
    bool m_triedAlternateUserAgent = false;
    bool m_triedSoftwareDecoder = false;
    std::optional<std::chrono::milliseconds> m_placeReached;
    // The request generation whose failed file is being retried: until the retry ends,
    // that file's later events (eof flapping while the engine reconnects) are the same
    // failure again, not a new one.
    std::optional<quint64> m_retryingGeneration;
};

} // namespace tesk
