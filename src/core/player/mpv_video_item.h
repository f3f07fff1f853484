#pragma once

#include <QPointer>
#include <QQuickFramebufferObject>

#include <memory>

namespace tesk {

class MpvPlayer;
struct MpvUpdateRelay;

// Draws a player's video into the Qt Quick scene through mpv's OpenGL render API.
// Needs the OpenGL scene graph (registerPlayerQmlTypes() selects it).
//
// Render context handshake: mpv sets up video when a file loads, and only if a render
// context exists by then. Taking a player marks the player's video output Pending,
// which holds its opens; the render thread creates the context at the next scene
// graph sync and reports back to the item on the GUI thread, which marks the output
// Ready (the held open goes out) and raises renderContextReady. A context that cannot
// be created marks the output None instead: the open goes out and plays without
// picture, and renderContextFailed says why.
class MpvVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    Q_MOC_INCLUDE("core/player/mpv_player.h")
    Q_PROPERTY(tesk::MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool renderContextReady READ isRenderContextReady NOTIFY renderContextReadyChanged)
public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    bool isRenderContextReady() const { return m_ready; }

    Renderer *createRenderer() const override;

signals:
    void playerChanged();
    void renderContextReadyChanged();
    void renderContextFailed(const QString &reason);

private:
    friend class MpvVideoRenderer;
    void onRenderContextCreated(quint64 attachment, int error);
    void detachPlayer();
    void setReady(bool ready);

    QPointer<MpvPlayer> m_player;
    // Raised at every change of player; the render thread tags its report with the
    // value it built the context for, so a late report about an earlier player is
    // recognised and dropped.
    quint64 m_attachment = 0;
    bool m_ready = false;
    std::shared_ptr<MpvUpdateRelay> m_relay;
};

} // namespace tesk
