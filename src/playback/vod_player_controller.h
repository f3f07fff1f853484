#pragma once

#include "content/models/playable_source.h"
#include "playback/engine/decoder_preference.h"
#include "playback/engine/internet_reachability.h"
#include "playback/engine/mpv_pending.h"
#include "playback/engine/mpv_player.h"
#include "playback/engine/playback_recovery.h"
#include "playback/history/watch_position_keeper.h"
#include "playback/playback_session.h"
#include "playback/recordings/stream_recorder.h"
#include "playback/stream_failure_handler.h"
#include "playback/tracks/track_choice.h"
#include "playback/tracks/track_selection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

namespace tesk {

class ClockTimer;
class PlaybackLanguageRepository;
class RecordingStorageService;
class WatchHistoryRepository;

// The picture modes the screen cycles through, in this order.
enum class AspectRatioMode { fit, fill, crop, stretch };

// What a VodPlayerController works with; null members take the process-wide services.
struct VideoPlayerServices {
    WatchHistoryRepository *history = nullptr;
    PlaybackLanguageRepository *languages = nullptr;
    RecordingStorageService *recordings = nullptr;
    InternetReachability *reachability = nullptr;
    Preferences *preferences = nullptr; // of the decoder preference
    // The engine's set-up; the controller always keeps the last frame at the end
    // (keep-open) so a finished film can still be sought.
    MpvPlayerConfig engine;
};

// Drives one libmpv player for the full-screen player of films, episodes, radio
// stations and recordings. The screen makes one when it opens, reads the decoder
// preference into it, starts the first source, switches sources for its episode
// queue and disposes it when it closes; it redraws from the fields on changed().
//
// The controller itself opens sources (the default user agent, then the alternative
// one), follows the engine's events, resumes films where they were left and carries
// out the transport. Its parts, each owned here and reached through the controller's
// own calls: StreamFailureHandler (the fallbacks before playback started, the
// reconnection after), TrackSelection (audio and subtitle tracks and the choice
// remembered per title), StreamRecorder (recording the received stream) and
// WatchPositionKeeper (where a title starts again, the position saved on pause, queue
// move and close). The parts see the playback through PlaybackSession.
//
// UI thread only. Every wait goes through tesk::Clock. Overlapping openings are
// sorted out by generations: a newer opening makes every wait of an older one end
// without effect.
class VodPlayerController : public QObject, private PlaybackSession {
    Q_OBJECT
public:
    using Services = VideoPlayerServices;

    static constexpr qint64 kControlsMs = 5'000;
    static constexpr qint64 kResumeNoticeMs = 3'000;
    static constexpr qint64 kDurationWaitMs = 6'000;
    static constexpr qint64 kResumeVerifyMs = 1'200;
    static constexpr qint64 kResumeToleranceMs = 10'000;
    static constexpr qint64 kRecordingStopPollMs = StreamRecorder::kStopPollMs;
    static constexpr qint64 kDisposeWaitMs = 8'000;
    static constexpr qint64 kSkipMs = 10'000;
    // An end of file this close to the known length is the end of the film; anything
    // earlier is a stream the server cut.
    static constexpr qint64 kCompletionToleranceMs = 3'000;

    explicit VodPlayerController(Services services = {}, QObject *parent = nullptr);
    ~VodPlayerController() override;

    // --- What the screen reads -------------------------------------------------
    const std::optional<PlayableSource> &source() const override { return m_source; }
    MpvPlayer *player() const override { return m_player; }
    PlaybackState state() const override { return m_state; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool hasStarted() const override { return m_hasStarted; }
    bool connectionLost() const { return m_connectionLost; }
    // Where playback resumed, kept for three seconds for the resume notice.
    const std::optional<std::chrono::milliseconds> &resumePosition() const { return m_resumePosition; }
    DecoderPreference decoderPreference() const { return m_decoderPreference; }
    AspectRatioMode aspectMode() const { return m_aspectMode; }
    double audioDelay() const { return m_audioDelay; }
    bool isRecording() const { return m_recorder->isRecording(); }
    const std::optional<QString> &recordingPath() const { return m_recorder->recordingPath(); }
    qint64 lastRecordingBytes() const { return m_recorder->lastRecordingBytes(); }
    bool isDisposed() const override { return m_disposed; }

    // The engine's, zero (false) without a player.
    std::chrono::milliseconds position() const override;
    std::chrono::milliseconds duration() const;
    bool isPlaying() const override;
    bool isBuffering() const override;
    QString recoveryStatus() const { return m_failures->statusMessage(); }
    // "<width>x<height>" of the video, "—" when unknown.
    QString resolutionLabel() const;

    // Made at first use; its changes are the controller's changes.
    PlaybackRecovery &recovery() { return m_failures->recovery(); }

    // Tracks: the engine's lists with "auto" and "no" first; the side list's rows.
    const QList<EngineTrack> &audioTrackList() const { return m_tracks->audioTrackList(); }
    const QList<EngineTrack> &subtitleTrackList() const { return m_tracks->subtitleTrackList(); }
    const std::optional<EngineTrack> &externalSubtitle() const { return m_tracks->externalSubtitle(); }
    const std::optional<QString> &currentAudioId() const { return m_tracks->currentAudioId(); }
    const std::optional<QString> &currentSubtitleId() const { return m_tracks->currentSubtitleId(); }
    QList<PlayerTrack> audioTracks() const { return m_tracks->audioTracks(); }
    QList<PlayerTrack> subtitleTracks() const { return m_tracks->subtitleTracks(); }
    bool hasSubtitles() const { return m_tracks->hasSubtitles(); }
    bool hasMultipleAudioTracks() const { return m_tracks->hasMultipleAudioTracks(); }
    // The title key of the language memory; empty for live and radio.
    const QString &languageKey() const { return m_tracks->languageKey(); }

    // --- Operations --------------------------------------------------------------
    QCoro::Task<> loadDecoderPreference();
    // Opens `source` from scratch; a recording still running is stopped first.
    QCoro::Task<> initPlayer(PlayableSource source);
    QCoro::Task<> switchSource(PlayableSource source);
    // Where playback of `source` starts: zero for live and radio, the explicit start
    // when given (even zero), else the saved position of an unfinished title.
    QCoro::Task<std::chrono::milliseconds> resolveStartPosition(PlayableSource source);

    void play();
    void pause();
    void togglePlay();
    QCoro::Task<> seek(std::chrono::milliseconds position);
    QCoro::Task<> skipForward();
    QCoro::Task<> skipBackward();
    // Saves where the current title is, as it stands at the call.
    QCoro::Task<> saveWatchHistory();

    // The new file's path, or none when refused or failed.
    QCoro::Task<std::optional<QString>> startRecording() { return m_recorder->start(); }
    // The path that was recorded, or none when nothing was recording.
    QCoro::Task<std::optional<QString>> stopRecording() { return m_recorder->stop(); }
    // (started, path): stops when recording, starts otherwise.
    QCoro::Task<std::pair<bool, std::optional<QString>>> toggleRecording() { return m_recorder->toggle(); }

    void setAspectRatio(AspectRatioMode mode);
    void setAudioDelay(double seconds);

    QCoro::Task<> selectAudioTrack(QString id) { return m_tracks->selectAudioTrack(std::move(id)); }
    QCoro::Task<> selectSubtitleTrack(QString id) { return m_tracks->selectSubtitleTrack(std::move(id)); }

    // Final: timers stop, a recording stops, the position is saved and the engine is
    // released, all without waiting. changed(), playbackCompleted() and
    // recordingWarning() lose their listeners at once.
    void dispose();

    // Whether an end of file means the stream played to its end (a non-live source
    // within kCompletionToleranceMs of its known length) rather than a cut stream.
    static bool endOfFileIsCompletion(bool isLive, std::chrono::milliseconds position,
                                      std::chrono::milliseconds duration);
    // Whether an empty recording is a real failure: the engine has received enough to
    // fill a recorder block, or the file stayed empty for twenty seconds.
    static bool recordingLooksStalled(qint64 fileBytes, qint64 receivedBytes, qint64 elapsedMs)
    {
        return StreamRecorder::looksStalled(fileBytes, receivedBytes, elapsedMs);
    }

signals:
    // Anything the screen shows changed, the parts' changes included.
    void changed();
    // A new engine was made (or the old one released): the screen's video view takes
    // it at once, before anything is opened in it.
    void playerChanged();
    // The stream played to its end.
    void playbackCompleted();
    // A recording writes nothing; `text` is the user's notice.
    void recordingWarning(const QString &text);

private:
    quint64 requestGeneration() const override { return m_requestGeneration; }
    QCoro::Task<bool> reopen(PlayableSource source, std::optional<QString> userAgent) override
    {
        return openWithHeaders(std::move(source), std::move(userAgent));
    }
    QCoro::Task<bool> openWithHeaders(PlayableSource source, std::optional<QString> userAgent);
    QCoro::Task<> disposeEngine();
    void connectParts();
    void subscribe(MpvPlayer *player);
    void unsubscribe();
    void onPropertyChanged(const QString &name, const QVariant &value);
    void onEndFile(const MpvEndFile &info);
    void onBuffering(bool buffering);
    void onPlaying(bool playing);
    void onEndOfFile();
    void showError(const QString &message);
    QCoro::Task<> seekWhenReady(std::chrono::milliseconds target, quint64 generation);
    QCoro::Task<> verifyResumeSeek(std::chrono::milliseconds target, quint64 generation);
    bool isCurrentRequest(quint64 request) const { return !m_disposed && request == m_requestGeneration; }

    Services m_services;
    std::optional<PlayableSource> m_source;
    QPointer<MpvPlayer> m_player;
    PlaybackState m_state = PlaybackState::idle;
    std::optional<QString> m_errorMessage;
    bool m_hasStarted = false;
    // The file played to its end (the position then counts as the whole length).
    bool m_playedToEnd = false;
    bool m_connectionLost = false;
    std::optional<std::chrono::milliseconds> m_resumePosition;
    DecoderPreference m_decoderPreference = DecoderPreference::automatic;
    AspectRatioMode m_aspectMode = AspectRatioMode::fit;
    double m_audioDelay = 0.0;

    // The parts (children of this object).
    StreamFailureHandler *m_failures;
    TrackSelection *m_tracks;
    StreamRecorder *m_recorder;
    WatchPositionKeeper m_watchPositions;

    // Raised by every initPlayer: an older opening stops at its next wait.
    quint64 m_requestGeneration = 0;
    // Raised before each first opening attempt; resume seeks compare against it.
    quint64 m_openGeneration = 0;
    // The engine open in flight (true when it opened).
    std::optional<MpvPending<bool>> m_pendingOpen;
    // The open (by its generation) waiting for the file's first length above zero,
    // and its wait.
    std::optional<std::pair<quint64, MpvPending<bool>>> m_durationSeen;
    bool m_fileLoaded = false;
    QList<QMetaObject::Connection> m_subscriptions;
    ClockTimer *m_controlsTimer = nullptr;
    ClockTimer *m_resumeNoticeTimer = nullptr;
    bool m_disposed = false;
};

} // namespace tesk
