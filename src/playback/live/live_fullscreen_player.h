#pragma once

#include "shell/ui/page_host.h"
#include "playback/live/live_channel_player.h"
#include "playback/controls/player_action.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tesk {

class ClockTimer;
class MyListStore;
class SnackBarHost;

// What the live full-screen view works with; null members take the root's and the
// process-wide ones.
struct LiveFullscreenServices {
    MyListStore *myList = nullptr;
    SnackBarHost *snackBars = nullptr;
};

// The live channel full screen: the shared live engine's picture, a header and a
// two-tier control bar driven by the remote (play/pause; record and favourite). It
// never opens or stops a stream: it reads the LiveChannelPlayer and calls its
// togglePlay and toggleRecording. Its view is LiveFullscreenPlayer.qml.
class LiveFullscreenPlayer : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened with LiveFullscreenPlayer::open")
    Q_PROPERTY(tesk::LiveChannelPlayer *player READ player CONSTANT)
    Q_PROPERTY(QString tier READ tierText NOTIFY changed)
    Q_PROPERTY(int focusIndex READ focusIndex NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    using Services = LiveFullscreenServices;
    static constexpr qint64 kHideMs = 6'000;
    // A recording that ended on its own is news the user must be able to read.
    static constexpr int kRecordingEndedNoticeMs = 6'000;

    LiveFullscreenPlayer(LiveChannelPlayer *player, Services services = {}, QObject *parent = nullptr);
    ~LiveFullscreenPlayer() override;

    // Marks the player full screen, shows the view on `host` until it closes, then
    // clears the mark.
    static QCoro::Task<> open(PageHost *host, LiveChannelPlayer *player, Services services = {});

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    // Idempotent; later callbacks change nothing.
    void close();

    Q_INVOKABLE void tapPicture();
    Q_INVOKABLE void back() { emit closeNow(); }

    LiveChannelPlayer *player() const { return m_player; }
    CtrlTier ctrlTier() const { return m_tier; }
    QString tierText() const { return tierName(m_tier); }
    int focusIndex() const { return m_focusIdx; }
    QList<PlayerAction> currentActions() const;
    QVariantList actionList() const { return PlayerAction::toVariantList(currentActions()); }
    QString title() const;
    QString subtitle() const;
    bool isHideTimerRunning() const;

signals:
    void changed();

private:
    void showTier(CtrlTier tier, int focus = 0);
    void hideControls();
    void armHide();
    void activate(const QString &id);
    QCoro::Task<> toggleLiveRecord();
    QCoro::Task<> toggleFavorite();
    void notice(const QString &text, int ms);
    MyListStore &myList() const;

    QPointer<LiveChannelPlayer> m_player;
    Services m_services;
    CtrlTier m_tier = CtrlTier::hidden;
    int m_focusIdx = 0;
    bool m_mounted = true;
    ClockTimer *m_hideTimer;
};

} // namespace tesk
