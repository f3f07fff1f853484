#pragma once

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tesk {

class MpvPlayer;
struct MpvRenderSlot;
struct MpvUpdateRelay;

// Draws a player's video into the Qt Quick scene through mpv's OpenGL render API.
// Needs the OpenGL scene graph (registerPlayerQmlTypes() selects it).
//
// The picture mode and the subtitle style are the engine's own ("panscan",
// "keepaspect", "sub-*"), set by the item on every player it takes: fit keeps the
// whole picture with bars, fill and crop cover the item and cut the overflow,
// stretch ignores the proportions. Subtitles: size 32, white on black at 67 %,
// 16 px from the sides, 24 px from the bottom (the engine has no line height).
//
// Render context handshake: mpv sets up video when a file loads, and only if a render
// context exists by then. Taking a player marks the player's video output Pending,
// which holds its opens; the render thread creates the context at the next scene
// graph sync and reports back to the item on the GUI thread, which marks the output
// Ready (the held open goes out) and raises renderContextReady. A context that cannot
// be created marks the output None instead: the open goes out and plays without
// picture, and renderContextFailed says why. Freeing a context waits for the core, so
// it never happens inside a sync (which blocks the GUI thread): a change of player
// frees the old context in the next render, and an item that leaves the scene hands
// its context to a render job that frees it between frames.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("playback/engine/mpv_player.h")
    Q_PROPERTY(tesk::MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool renderContextReady READ isRenderContextReady NOTIFY renderContextReadyChanged)
    Q_PROPERTY(PictureMode pictureMode READ pictureMode WRITE setPictureMode NOTIFY pictureModeChanged)
public:
    // In the order of the VOD screen's picture modes (AspectRatioMode).
    enum PictureMode { Fit, Fill, Crop, Stretch };
    Q_ENUM(PictureMode)

    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    bool isRenderContextReady() const { return m_ready; }
    PictureMode pictureMode() const { return m_pictureMode; }
    void setPictureMode(PictureMode mode);

    Renderer *createRenderer() const override;

    // Called on the render thread whenever a render context has just been freed (tests).
    static void setRenderContextFreedHook(std::function<void()> hook);

protected:
    void releaseResources() override;

signals:
    void playerChanged();
    void renderContextReadyChanged();
    void renderContextFailed(const QString &reason);
    void pictureModeChanged();

private:
    friend class MpvVideoRenderer;
    void onRenderContextCreated(quint64 attachment, int error);
    void detachPlayer();
    void setReady(bool ready);
    void applyPictureMode();
    void applySubtitleStyle();
    // Hands the current renderer's context to a render job that frees it.
    void releaseRenderSlot();

    QPointer<MpvPlayer> m_player;
    // Raised at every change of player; the render thread tags its report with the
    // value it built the context for, so a late report about an earlier player is
    // recognised and dropped.
    quint64 m_attachment = 0;
    bool m_ready = false;
    PictureMode m_pictureMode = Fit;
    std::shared_ptr<MpvUpdateRelay> m_relay;
    // The render context of the renderer made last (see createRenderer()).
    mutable std::shared_ptr<MpvRenderSlot> m_slot;
};

} // namespace tesk
