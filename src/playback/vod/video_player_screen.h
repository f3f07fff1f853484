#pragma once

#include "shell/ui/page_host.h"
#include "content/models/playable_source.h"
#include "playback/controls/player_action.h"
#include "playback/vod_player_controller.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tesk {

class ClockTimer;
class ScreenWakeLock;
class SnackBarHost;

// What a VOD player screen works with; null members take the root's and the
// process-wide ones.
struct VideoPlayerScreenServices {
    VideoPlayerServices player;
    SnackBarHost *snackBars = nullptr;
    ScreenWakeLock *wakeLock = nullptr;
};

// The full-screen player of films, episodes, radio stations and recordings, driven
// by the remote. It owns one VodPlayerController from open to close and is a small
// state machine over its open elements: two tiers of control buttons, a side list of
// audio or subtitle tracks, the audio-delay panel, a pending scrub, the sleep timer
// and, with an episode queue, the auto-next countdown. Its view is
// VideoPlayerScreen.qml; every key goes through handleKey(), whose rules are an
// ordered table (the first matching rule decides).
class VideoPlayerScreen : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with VideoPlayerScreen::push")
    Q_PROPERTY(tesk::MpvPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(bool isRadio READ isRadio NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString tier READ tierText NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(QString moreOptionsLabel READ moreOptionsLabel NOTIFY changed)
    Q_PROPERTY(QString sideList READ sideListKind NOTIFY changed)
    Q_PROPERTY(QVariantList sideTracks READ sideTracks NOTIFY changed)
    Q_PROPERTY(QString sideCurrentId READ sideCurrentId NOTIFY changed)
    Q_PROPERTY(int sideIndex READ sideIndex NOTIFY changed)
    Q_PROPERTY(bool syncOpen READ isSyncOpen NOTIFY changed)
    Q_PROPERTY(QString audioDelayText READ audioDelayText NOTIFY changed)
    Q_PROPERTY(bool scrubPending READ isScrubPending NOTIFY changed)
    Q_PROPERTY(double scrubTargetMs READ scrubTargetMs NOTIFY changed)
    Q_PROPERTY(double scrubOriginMs READ scrubOriginMs NOTIFY changed)
    Q_PROPERTY(QString scrubTargetText READ scrubTargetText NOTIFY changed)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionChanged)
    Q_PROPERTY(double durationMs READ durationMs NOTIFY positionChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY positionChanged)
    Q_PROPERTY(bool resumeShown READ isResumeShown NOTIFY changed)
    Q_PROPERTY(bool resumeVisible READ isResumeVisible NOTIFY changed)
    Q_PROPERTY(QString resumeText READ resumeText NOTIFY changed)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY changed)
    Q_PROPERTY(QString recoveryMessage READ recoveryMessage NOTIFY changed)
    Q_PROPERTY(bool recoveryOffline READ isRecoveryOffline NOTIFY changed)
    Q_PROPERTY(bool connectionLost READ connectionLost NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(int aspectMode READ aspectMode NOTIFY changed)
    Q_PROPERTY(bool hasQueue READ hasQueue NOTIFY changed)
    Q_PROPERTY(QString queueText READ queueText NOTIFY changed)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY changed)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY changed)
    Q_PROPERTY(int autoNextLeft READ autoNextLeft NOTIFY changed)
    // The translated texts of the views: connectionLost, pressRetry, syncTitle, back.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    using Services = VideoPlayerScreenServices;

    static constexpr qint64 kHideMs = 6'000;
    static constexpr qint64 kScrubCommitMs = 450;
    static constexpr qint64 kToastMs = 3'000;
    static constexpr qint64 kAutoNextTickMs = 1'000;
    static constexpr int kAutoNextFrom = 5;
    static constexpr double kAudioDelayStep = 0.05;

    // `queue` is used only with more than one entry; `queueIndex` is clamped into it.
    VideoPlayerScreen(PlayableSource source, QList<PlayableSource> queue = {}, int queueIndex = 0,
                      Services services = {}, QObject *parent = nullptr);
    ~VideoPlayerScreen() override;

    // Opens the screen on the root's pages and completes once it has closed.
    static QCoro::Task<> push(PageHost *host, PlayableSource source, QList<PlayableSource> queue = {},
                              int queueIndex = 0, Services services = {});

    // Opening: wake lock, decoder preference, the first source. Called once.
    void start();
    // Closing: timers stop (a pending scrub is dropped), the wake lock goes, the
    // controller is disposed. Later callbacks change nothing. Idempotent.
    void close();

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    // A close request: peels one layer of the screen, or agrees to close.
    bool allowPop() override { return handleBack(); }

    // --- Pointer and view entry points --------------------------------------------
    Q_INVOKABLE void tapPicture();
    Q_INVOKABLE void stepQueue(int delta) { playAt(m_index + delta); }
    Q_INVOKABLE void playNextNow();
    Q_INVOKABLE void cancelAutoNext();
    // The failure view's "Volver": a close request.
    Q_INVOKABLE void requestClose() { emit closeRequested(); }

    // --- State --------------------------------------------------------------------
    VodPlayerController &controller() { return *m_notifier; }
    const PlayableSource &current() const;
    int queueIndex() const { return m_index; }
    CtrlTier ctrlTier() const { return m_tier; }
    QList<PlayerAction> currentActions() const;
    QList<PlayerAction> primaryActions() const;
    QList<PlayerAction> secondaryActions() const;
    int primaryCenterIndex() const;
    std::optional<std::chrono::milliseconds> scrubTarget() const { return m_scrubTarget; }
    std::optional<int> sleepMinutes() const { return m_sleepMinutes; }
    bool isMounted() const { return m_mounted; }
    bool isHideTimerRunning() const;

    MpvPlayer *player() const { return m_notifier->player(); }
    QString title() const { return current().title; }
    bool isLive() const { return current().isLive; }
    bool isRadio() const { return current().isRadio; }
    bool isLoading() const { return m_loading; }
    bool hasError() const { return m_notifier->state() == PlaybackState::error; }
    QString errorText() const;
    QString tierText() const { return tierName(m_tier); }
    int focusIndex() const { return m_focusIdx; }
    QVariantList actionList() const { return PlayerAction::toVariantList(currentActions()); }
    QString moreOptionsLabel() const;
    QString sideListKind() const { return m_sideList.value_or(QString()); }
    QVariantList sideTracks() const;
    QString sideCurrentId() const;
    int sideIndex() const { return m_sideIdx; }
    bool isSyncOpen() const { return m_syncOpen; }
    QString audioDelayText() const;
    bool isScrubPending() const { return m_scrubTarget.has_value(); }
    double scrubTargetMs() const { return m_scrubTarget ? double(m_scrubTarget->count()) : 0.0; }
    double scrubOriginMs() const { return double(m_scrubOrigin.count()); }
    QString scrubTargetText() const;
    double positionMs() const { return double(m_notifier->position().count()); }
    double durationMs() const { return double(m_notifier->duration().count()); }
    QString timeText() const;
    bool isResumeShown() const { return m_notifier->resumePosition().has_value(); }
    bool isResumeVisible() const { return m_resumeVisible; }
    QString resumeText() const;
    bool showSpinner() const;
    QString recoveryMessage() const { return m_notifier->recoveryStatus(); }
    bool isRecoveryOffline() const;
    bool connectionLost() const { return m_notifier->connectionLost(); }
    bool isRecording() const { return m_notifier->isRecording(); }
    int aspectMode() const { return int(m_notifier->aspectMode()); }
    bool hasQueue() const { return m_queue.size() > 1; }
    QString queueText() const;
    bool canStepBack() const { return hasQueue() && m_index >= 1; }
    bool canStepForward() const { return hasQueue() && m_index < m_queue.size() - 1; }
    int autoNextLeft() const { return m_autoNextLeft; }
    QVariantMap texts() const;

    // Picture-mode names in the notice, by AspectRatioMode.
    static QString aspectLabel(AspectRatioMode mode);

signals:
    void changed();
    void playerChanged();
    void positionChanged();

private:
    enum class Outcome { Handled, PassOn, Continue };
    struct KeyRule {
        std::function<bool()> when;
        std::function<bool(const KeyInput &)> key;
        std::function<Outcome(const KeyInput &)> effect;
    };
    std::vector<KeyRule> buildKeyRules();
    bool handleErrorViewKey(const KeyInput &input);
    // Back handling: drops or closes one layer and answers false, or answers true
    // when the screen should close.
    bool handleBack();

    QCoro::Task<> startPlayback();
    void showTier(CtrlTier tier, std::optional<int> focus = std::nullopt);
    void revealPrimary() { showTier(CtrlTier::primary, primaryCenterIndex()); }
    void armHide();
    void activate(const PlayerAction &action);
    void nudgeSeek(bool forward);
    void cancelScrub();
    QCoro::Task<> commitSeek();
    void openSideList(const QString &kind);
    void closeSideList();
    QCoro::Task<> applySideSelection();
    void stepAudioDelay(double delta);
    void cycleSleep();
    void cycleAspect();
    QCoro::Task<> record();
    void snack(const QString &text);
    void playAt(int index);
    QCoro::Task<> switchTo(quint64 moveId);
    void onPlaybackCompleted();
    void onAutoNextTick();
    void onControllerChanged();
    void watchPosition();
    ClockTimer *makeTimer(bool singleShot, std::function<void()> fire);

    PlayableSource m_source;
    QList<PlayableSource> m_queue;
    Services m_services;
    VodPlayerController *m_notifier;
    std::vector<KeyRule> m_rules;
    int m_index = 0;
    bool m_moved = false;
    quint64 m_moveId = 0;
    bool m_loading = true;
    bool m_mounted = true;
    bool m_started = false;
    CtrlTier m_tier = CtrlTier::hidden;
    int m_focusIdx = 0;
    std::optional<QString> m_sideList;
    int m_sideIdx = 0;
    bool m_syncOpen = false;
    std::optional<std::chrono::milliseconds> m_scrubTarget;
    std::chrono::milliseconds m_scrubOrigin{0};
    int m_scrubPresses = 0;
    std::optional<int> m_sleepMinutes;
    int m_autoNextLeft = 0;
    bool m_resumeVisible = false;
    bool m_resumeSeen = false;
    ClockTimer *m_hideTimer;
    ClockTimer *m_scrubTimer;
    ClockTimer *m_sleepTimer;
    ClockTimer *m_autoNextTimer;
    ClockTimer *m_toastTimer;
    QMetaObject::Connection m_positionWatch;
};

} // namespace tesk
