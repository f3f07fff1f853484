#pragma once

#include "content/models/playable_source.h"
#include "platform/async/async.h"
#include "playback/engine/internet_reachability.h"
#include "playback/engine/mpv_player.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QQuickItem;

namespace tesk {

class RecordingWriteWatch;

class ClockTimer;
class MpvVideoItem;
class PlaybackRecovery;
class Preferences;
class RecordingStorageService;
class ScreenWakeLock;

// What the live player works with; null members take the process-wide services.
struct LiveChannelPlayerServices {
    MpvPlayerConfig engine;
    Preferences *preferences = nullptr; // of the decoder preference
    RecordingStorageService *recordings = nullptr;
    InternetReachability *reachability = nullptr;
    ScreenWakeLock *wakeLock = nullptr;
};

// The one live-channel player of the process, made with the application root and
// released with it: the live preview and the full-screen view draw the same engine
// and the same video output, so enlarging a channel never reopens its stream.
//
// Every engine open and stop goes through one queue, in order and never overlapping;
// a request overtaken by a newer open or a stop before its turn does nothing, and one
// queued behind an engine open that is still running ends that open at once (a server
// that never answers would otherwise hold every later request for the engine's
// network time-out). Stalls and engine errors go to PlaybackRecovery. The received
// stream can be recorded ("stream-record"); opening another channel ends a running
// recording first, since the engine would otherwise go on writing the next channel
// into the same file.
//
// The engine is started on a worker (MpvPlayer::create) as the queue's first link, so
// the root never waits for libmpv. UI thread only; everything goes through tesk::Clock.
class LiveChannelPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application root owns the live player")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString recoveryMessage READ recoveryText NOTIFY changed)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY changed)
    Q_PROPERTY(QString currentGroup READ currentGroup NOTIFY changed)
    Q_PROPERTY(bool isFullscreen READ isFullscreen NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    // The preview's two placeholder texts, translated: fullscreen, select.
    Q_PROPERTY(QVariantMap previewTexts READ previewTexts NOTIFY changed)
public:
    using Services = LiveChannelPlayerServices;

    static constexpr qint64 kStallMs = 12'000;
    static constexpr qint64 kConfirmMs = 5'000;
    static constexpr qint64 kDisposeWaitMs = 5'000;

    explicit LiveChannelPlayer(Services services = {}, QObject *parent = nullptr);
    ~LiveChannelPlayer() override;

    // --- Operations (never throw) ---------------------------------------------------
    // Shows a channel; completes when its engine open has run or been skipped.
    QCoro::Task<> open(PlayableSource source);
    // Stops playback and any recording; completes after the engine stop.
    QCoro::Task<> stop();
    void togglePlay();
    QCoro::Task<std::optional<QString>> startRecording();
    QCoro::Task<std::optional<QString>> stopRecording();
    // (false, ended path) when a recording ran; else (true, path) or (false, none).
    QCoro::Task<std::pair<bool, std::optional<QString>>> toggleRecording();
    void enterFullscreen();
    void exitFullscreen();
    // Final: releases everything; an engine operation still running is waited for at
    // most kDisposeWaitMs before the engine is stopped and released.
    void dispose();

    // --- State ----------------------------------------------------------------------
    bool isLoading() const { return m_loading; }
    bool isPlaying() const { return m_playing; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<QString> &recoveryMessage() const { return m_recoveryMessage; }
    QString recoveryText() const { return m_recoveryMessage.value_or(QString()); }
    const std::optional<PlayableSource> &current() const { return m_current; }
    bool hasCurrent() const { return m_current.has_value(); }
    QString currentTitle() const { return m_current ? m_current->title : QString(); }
    QString currentGroup() const { return m_current ? m_current->groupTitle.value_or(QString()) : QString(); }
    bool isFullscreen() const { return m_fullscreen; }
    bool isRecording() const { return m_recordingPath.has_value(); }
    const std::optional<QString> &recordingPath() const { return m_recordingPath; }
    bool isDisposed() const { return m_disposed; }
    QVariantMap previewTexts() const;
    quint64 generation() const { return m_generation; }
    // The engine; null until it has started (and after dispose).
    MpvPlayer *player() const { return m_player.get(); }
    PlaybackRecovery &recovery();

    // The one video output of this engine, made at its first use. The views borrow it
    // (reparent it into their own area with their picture mode) and give it back
    // before they go; it is parked, never destroyed, so its render context and the
    // engine's video stay alive.
    Q_INVOKABLE void borrowVideo(QQuickItem *area, int pictureMode);
    Q_INVOKABLE void returnVideo(QQuickItem *area);
    MpvVideoItem *videoItem() const { return m_video; }

signals:
    void changed();
    // A recording ended on its own because its file could no longer be written (a
    // full disk); `text` tells the user so and how much was kept.
    void recordingEnded(const QString &text);

private:
    using Link = std::shared_ptr<detail::SharedOutcome<void>>;
    QCoro::Task<> startEngine();
    QCoro::Task<bool> queueEngineOp(std::function<QCoro::Task<bool>()> op);
    // Static: a queued operation can end after the player is gone.
    static void settle(const Link &link);
    QCoro::Task<bool> engineOpen(PlayableSource source, quint64 generation);
    QCoro::Task<MpvOpenResult> openInEngine(const PlayableSource &source, const QString &userAgent);
    QCoro::Task<bool> reopenCurrent();
    QCoro::Task<bool> reopenInEngine(PlayableSource source, quint64 generation);
    QCoro::Task<bool> engineStop();
    void endRecordingNow();
    void abandonRecordingStart();
    // Ends the recording into `path` as soon as its file can no longer be written.
    void watchRecording(const QString &path);
    // Static: the file may go after the player.
    static QCoro::Task<> discardRecording(MpvPlayer *engine, QString path, Link discarded);
    void onRecoveryChanged();
    void onRecoveryGaveUp(bool offline);
    void wire();
    void onPropertyChanged(const QString &name, const QVariant &value);
    void onEndFile(const MpvEndFile &info);
    void onBuffering(bool buffering);
    void onPlayingChanged(bool playing);
    void onEngineError(const QString &text);
    void armStallWatchdog();
    void holdWakeLock(bool hold);
    void notify();
    QCoro::Task<> disposeEngineLater(Link tail, std::unique_ptr<MpvPlayer> engine);
    void parkVideo();

    Services m_services;
    std::unique_ptr<MpvPlayer> m_player;
    PlaybackRecovery *m_recovery = nullptr;
    MpvVideoItem *m_video = nullptr;
    QPointer<QQuickItem> m_videoArea;
    QMetaObject::Connection m_areaWatch;
    QMetaObject::Connection m_areaWatch2;
    bool m_loading = false;
    bool m_playing = false;
    std::optional<QString> m_error;
    std::optional<QString> m_recoveryMessage;
    std::optional<PlayableSource> m_current;
    bool m_fullscreen = false;
    std::optional<QString> m_recordingPath;
    RecordingWriteWatch *m_recordingWatch = nullptr;
    // The recording being started (its serial), set before the first await: a second
    // press meanwhile starts nothing, and a zap or stop meanwhile abandons it.
    std::optional<quint64> m_recordingStart;
    // The path a start under way has handed to the engine, and the link settled once
    // its file is gone should the start be abandoned.
    struct StartingRecording {
        QString path;
        Link discarded;
    };
    std::optional<StartingRecording> m_starting;
    quint64 m_recordingSerial = 0;
    quint64 m_generation = 0;
    bool m_disposed = false;
    bool m_fileLoaded = false;
    bool m_holdsWakeLock = false;
    // Engine operations queued or running, and whether the running one is an open.
    int m_engineOps = 0;
    bool m_engineOpenRunning = false;
    Link m_tail;
    ClockTimer *m_stallTimer;
    ClockTimer *m_confirmTimer;
    double m_confirmFrom = 0;
    QList<QMetaObject::Connection> m_subscriptions;
};

} // namespace tesk
