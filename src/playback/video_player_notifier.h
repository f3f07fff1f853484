#pragma once

#include "content/models/playable_source.h"
#include "playback/engine/decoder_preference.h"
#include "playback/engine/internet_reachability.h"
#include "playback/engine/mpv_pending.h"
#include "playback/engine/mpv_player.h"
#include "playback/engine/playback_recovery.h"
#include "playback/tracks/language_pref.h"
#include "playback/tracks/track_choice.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tesk {

class ClockTimer;
class PlaybackLanguageRepository;
class RecordingStorageService;
class WatchHistoryRepository;

enum class PlaybackState { idle, playing, paused, buffering, error };

// The picture modes the screen cycles through, in this order.
enum class AspectRatioMode { fit, fill, crop, stretch };

// What a VideoPlayerNotifier works with; null members take the process-wide services.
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
// Opening tries the default user agent, then the alternative one; an engine error
// before playback started retries with the alternative user agent, then with
// software decoding, then shows an error refined by a reachability probe. After
// playback started, errors and 12 seconds of buffering go to PlaybackRecovery. Films
// and episodes resume from the watch history and save their position on pause and
// close; audio and subtitle choices are remembered per title. The received stream
// can be recorded into the recordings folder.
//
// UI thread only. Every wait goes through tesk::Clock. Overlapping openings are
// sorted out by generations: a newer opening makes every wait of an older one end
// without effect.
class VideoPlayerNotifier : public QObject {
    Q_OBJECT
public:
    using Services = VideoPlayerServices;

    static constexpr qint64 kStallMs = 12'000;
    static constexpr qint64 kPlayConfirmMs = 5'000;
    static constexpr qint64 kControlsMs = 5'000;
    static constexpr qint64 kResumeNoticeMs = 3'000;
    static constexpr qint64 kDurationWaitMs = 6'000;
    static constexpr qint64 kResumeVerifyMs = 1'200;
    static constexpr qint64 kResumeToleranceMs = 10'000;
    static constexpr qint64 kRecordingCheckMs = 2'200;
    static constexpr int kRecordingStopPolls = 6;
    static constexpr qint64 kRecordingStopPollMs = 400;
    static constexpr qint64 kDisposeWaitMs = 8'000;
    static constexpr qint64 kMinSavedPositionMs = 5'000;
    static constexpr qint64 kSkipMs = 10'000;
    // An end of file this close to the known length is the end of the film; anything
    // earlier is a stream the server cut.
    static constexpr qint64 kCompletionToleranceMs = 3'000;
    // The engine's recorder writes whole blocks of this size, so a recording of a
    // slow stream stays empty for a while although it works.
    static constexpr qint64 kRecorderBlockBytes = 256 * 1024;
    // A recording still empty after this long is reported whatever the input rate.
    static constexpr qint64 kRecordingSilenceMs = 20'000;

    explicit VideoPlayerNotifier(Services services = {}, QObject *parent = nullptr);
    ~VideoPlayerNotifier() override;

    // --- What the screen reads -------------------------------------------------
    const std::optional<PlayableSource> &source() const { return m_source; }
    MpvPlayer *player() const { return m_player; }
    PlaybackState state() const { return m_state; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool hasStarted() const { return m_hasStarted; }
    bool connectionLost() const { return m_connectionLost; }
    // Where playback resumed, kept for three seconds for the resume notice.
    const std::optional<std::chrono::milliseconds> &resumePosition() const { return m_resumePosition; }
    DecoderPreference decoderPreference() const { return m_decoderPreference; }
    AspectRatioMode aspectMode() const { return m_aspectMode; }
    double audioDelay() const { return m_audioDelay; }
    bool isRecording() const { return m_isRecording; }
    const std::optional<QString> &recordingPath() const { return m_recordingPath; }
    qint64 lastRecordingBytes() const { return m_lastRecordingBytes; }
    bool isDisposed() const { return m_disposed; }

    // The engine's, zero (false) without a player.
    std::chrono::milliseconds position() const;
    std::chrono::milliseconds duration() const;
    bool isPlaying() const;
    bool isBuffering() const;
    QString recoveryStatus() const;
    // "<width>x<height>" of the video, "—" when unknown.
    QString resolutionLabel() const;

    // Made at first use; its changes are the controller's changes.
    PlaybackRecovery &recovery();

    // Tracks: the engine's lists with "auto" and "no" first; the side list's rows.
    const QList<EngineTrack> &audioTrackList() const { return m_audioTrackList; }
    const QList<EngineTrack> &subtitleTrackList() const { return m_subtitleTrackList; }
    const std::optional<EngineTrack> &externalSubtitle() const { return m_externalSubtitle; }
    const std::optional<QString> &currentAudioId() const { return m_currentAudioId; }
    const std::optional<QString> &currentSubtitleId() const { return m_currentSubtitleId; }
    QList<PlayerTrack> audioTracks() const;
    QList<PlayerTrack> subtitleTracks() const;
    bool hasSubtitles() const;
    bool hasMultipleAudioTracks() const;
    // The title key of the language memory; empty for live and radio.
    const QString &languageKey() const { return m_langKey; }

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
    QCoro::Task<> saveWatchHistory();

    // The new file's path, or none when refused or failed.
    QCoro::Task<std::optional<QString>> startRecording();
    // The path that was recorded, or none when nothing was recording.
    QCoro::Task<std::optional<QString>> stopRecording();
    // (started, path): stops when recording, starts otherwise.
    QCoro::Task<std::pair<bool, std::optional<QString>>> toggleRecording();

    void setAspectRatio(AspectRatioMode mode);
    void setAudioDelay(double seconds);

    QCoro::Task<> selectAudioTrack(QString id);
    QCoro::Task<> selectSubtitleTrack(QString id);

    // Final: timers stop, a recording stops, the position is saved and the engine is
    // released, all without waiting. changed(), playbackCompleted() and
    // recordingWarning() lose their listeners at once.
    void dispose();

    // Whether an end of file means the stream played to its end (a non-live source
    // within kCompletionToleranceMs of its known length) rather than a cut stream.
    static bool endOfFileIsCompletion(bool isLive, std::chrono::milliseconds position,
                                      std::chrono::milliseconds duration);
    // Whether an empty recording is a real failure: the engine has received enough to
    // fill a recorder block, or the file stayed empty for kRecordingSilenceMs.
    static bool recordingLooksStalled(qint64 fileBytes, qint64 receivedBytes, qint64 elapsedMs);

signals:
    // Anything the screen shows changed.
    void changed();
    // A new engine was made (or the old one released): the screen's video view takes
    // it at once, before anything is opened in it.
    void playerChanged();
    // The stream played to its end.
    void playbackCompleted();
    // A recording writes nothing; `text` is the user's notice.
    void recordingWarning(const QString &text);

private:
    QCoro::Task<bool> openWithHeaders(PlayableSource source, std::optional<QString> userAgent);
    QCoro::Task<> disposeEngine();
    void subscribe(MpvPlayer *player);
    void unsubscribe();
    void onPropertyChanged(const QString &name, const QVariant &value);
    void onEndFile(const MpvEndFile &info);
    void onBuffering(bool buffering);
    void onPlaying(bool playing);
    void onEndOfFile();
    void onEngineError(const QString &text);
    QCoro::Task<> retryWithAlternateUserAgent();
    QCoro::Task<> retryWithSoftwareDecoder();
    // Clears m_retryingGeneration when the retry of `generation` ends, however it ends.
    static auto endOfRetry(QPointer<VideoPlayerNotifier> self, quint64 generation)
        -> QScopeGuard<std::function<void()>>;
    // After a retry's reopening: resume and play, or show the error.
    QCoro::Task<> finishRetry(QPointer<MpvPlayer> engine, PlayableSource source, bool opened,
                              std::chrono::milliseconds resumeAt);
    QCoro::Task<> refineErrorMessage();
    void armPlayConfirm();
    void armStallWatchdog();
    QCoro::Task<bool> reopenForRecovery();
    void onRecoveryGaveUp(bool offline);
    QCoro::Task<> seekWhenReady(std::chrono::milliseconds target, quint64 generation);
    QCoro::Task<> verifyResumeSeek(std::chrono::milliseconds target, quint64 generation);
    void endRecordingNow();
    QCoro::Task<qint64> measureRecording(QString path);
    void checkRecording();
    QCoro::Task<> loadLanguageMemory(PlayableSource source);
    void onTracks(const QList<MpvTrack> &tracks);
    void onCurrentTracks();
    void applyLangPrefsIfPending();
    void persistLangPref();
    QCoro::Task<> attachExternalSubtitle(PlayableSource source);
    QString addressForLog() const;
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
    bool m_isRecording = false;
    std::optional<QString> m_recordingPath;
    qint64 m_lastRecordingBytes = 0;
    PlaybackRecovery *m_recovery = nullptr;

    // Raised by every initPlayer: an older opening stops at its next wait.
    quint64 m_requestGeneration = 0;
    // Raised before each first opening attempt; resume seeks compare against it.
    quint64 m_openGeneration = 0;
    bool m_triedAlternateUserAgent = false;
    bool m_triedSoftwareDecoder = false;
    // The request generation whose failed file is being retried: until the retry ends,
    // that file's later events (eof flapping while the engine reconnects) are the same
    // failure again, not a new one.
    std::optional<quint64> m_retryingGeneration;
    // The engine open in flight (true when it opened).
    std::optional<MpvPending<bool>> m_pendingOpen;
    // Completed by the first duration above zero the engine reports.
    // The open (by its generation) waiting for the file's length, and its wait.
    std::optional<std::pair<quint64, MpvPending<bool>>> m_durationSeen;
    bool m_fileLoaded = false;
    QList<QMetaObject::Connection> m_subscriptions;
    ClockTimer *m_stallTimer = nullptr;
    ClockTimer *m_playConfirmTimer = nullptr;
    ClockTimer *m_controlsTimer = nullptr;
    ClockTimer *m_recordingCheckTimer = nullptr;
    ClockTimer *m_resumeNoticeTimer = nullptr;
    std::chrono::milliseconds m_confirmFrom{0};
    qint64 m_recordingStartedMs = 0;
    qint64 m_recordingLastCheckMs = 0;
    double m_recordingReceivedBytes = 0;
    bool m_disposed = false;

    // Tracks and the remembered choice.
    QList<EngineTrack> m_audioTrackList;
    QList<EngineTrack> m_subtitleTrackList;
    std::optional<EngineTrack> m_externalSubtitle;
    std::optional<QString> m_currentAudioId;
    std::optional<QString> m_currentSubtitleId;
    LanguagePref m_choice;     // what to remember
    LanguagePref m_preference; // what was remembered for this title
    bool m_langPrefsPending = false;
    QString m_langKey;
};

} // namespace tesk
