#pragma once

#include "shell/ui/page_host.h"
#include "playback/live/live_fullscreen_player.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// A bare page holding only the live preview panel over the whole window; OK (or a
// tap) enlarges the channel to full screen, Back closes the page. The live TV
// screen places the same panel above its channel list; this page is the developer
// tool's (playctl --live), which shows the preview on its own.
class LivePreviewPage : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the developer tool")
    Q_PROPERTY(tesk::LiveChannelPlayer *player READ player CONSTANT)
public:
    LivePreviewPage(LiveChannelPlayer *player, PageHost *host, LiveFullscreenServices services = {},
                    QObject *parent = nullptr);

    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void enlarge();

    LiveChannelPlayer *player() const { return m_player; }

private:
    QPointer<LiveChannelPlayer> m_player;
    QPointer<PageHost> m_host;
    LiveFullscreenServices m_services;
    bool m_enlarged = false;
};

} // namespace tesk
