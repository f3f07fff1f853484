#pragma once

#include "weather/section/weather_effect_state.h"
#include "weather/section/weather_fx.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// One animated layer of the weather section (the sky behind the dashboard, or the drops
// on the glass in front of it). Its state steps on the window's afterAnimating signal,
// once per displayed frame and never while the layer is hidden; each frame rewrites
// the vertices of its one geometry node in place (the node's buffers are made for the
// kind, mode and size, and made again only when one of those changes). Blending runs on
// the render thread; the UI thread steps at most a few hundred particles. Takes no input.
class WeatherEffectLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int kind READ kindNumber WRITE setKindNumber NOTIFY kindChanged)
    Q_PROPERTY(bool glass READ glass WRITE setGlass NOTIFY flagsChanged)
    Q_PROPERTY(bool day READ day WRITE setDay NOTIFY flagsChanged)
public:
    explicit WeatherEffectLayer(QQuickItem *parent = nullptr);

    int kindNumber() const { return int(m_state.kind()); }
    void setKindNumber(int kind);
    bool glass() const { return m_state.glass(); }
    void setGlass(bool glass);
    bool day() const { return m_state.day(); }
    void setDay(bool day);

    const WeatherEffectLayerState &state() const { return m_state; }
    // Tests and benchmarks step the layer themselves: with self-stepping off the layer
    // ignores the window's frames, and step() moves it to `elapsedSeconds`.
    void setSelfStepping(bool on);
    void step(double elapsedSeconds);
    void seed(quint64 seed);
    // How often the node's buffers were made (once per kind, mode and size).
    int bufferAllocations() const { return m_allocations; }
    int framesStepped() const { return m_frames; }

signals:
    void kindChanged();
    void flagsChanged();
    void stepped();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void followWindow();
    void onFrame();

    WeatherEffectLayerState m_state;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frameConnection;
    QElapsedTimer m_clock;
    bool m_selfStepping = true;
    int m_allocations = 0;
    int m_frames = 0;
    int m_lastIndexCount = 0;
};

} // namespace tesk
