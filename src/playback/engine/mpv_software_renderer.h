#pragma once

#include "playback/engine/mpv_engine.h"

#include <QImage>
#include <QObject>
#include <QPointer>

struct mpv_render_context;

namespace tesk {

class MpvPlayer;

// Draws a player's video into memory with mpv's software render API: video without a
// GPU, for tests and headless checks. Far too slow for watching; the screen uses
// MpvVideoItem.
//
// The player must be made with the "libmpv" video output, and this renderer must
// exist before the open whose picture it should draw (it marks the player's video
// output Ready at once).
class MpvSoftwareRenderer : public QObject {
    Q_OBJECT
public:
    explicit MpvSoftwareRenderer(MpvPlayer *player, QObject *parent = nullptr);
    ~MpvSoftwareRenderer() override;

    bool isValid() const { return m_context != nullptr; }
    // The engine's current picture, scaled into `size` like on a screen (black bars
    // where the aspect ratios differ). Black before the first frame; a null image
    // when there is no render context.
    QImage renderFrame(const QSize &size);

signals:
    // The engine has a new picture (or needs a redraw).
    void frameReady();

private:
    QPointer<MpvPlayer> m_player;
    MpvEngineRef m_engine;
    mpv_render_context *m_context = nullptr;
};

} // namespace tesk
