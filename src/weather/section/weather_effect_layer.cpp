/*
 * Draws the animated weather effect as one scene graph node of coloured triangles. The window's
 * frame signal leads through onFrame and step to the state's tick, which moves the particles and
 * asks for a repaint; updatePaintNode then has WeatherPainter write the mesh from that state. The
 * request for a repaint brings the next frame, so the animation keeps itself going while the layer
 * is visible and has a size. followWindow starts and stops this loop as the window, the visibility
 * or self-stepping changes.
 */
#include "weather/section/weather_effect_layer.h"

#include "weather/section/weather_painter.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <cstring>

namespace tesk {

namespace {

// The node keeps the shape its buffers were made for.
class EffectNode final : public QSGGeometryNode {
public:
    // updatePaintNode compares these four with the current state; a difference in one of them
    // means new buffers. Anything else that changes the size of the mesh has to be added here.
    WeatherFx kind = WeatherFx::clear;
    bool glass = false;
    QSizeF size;
    int particles = -1;
};

} // namespace

WeatherEffectLayer::WeatherEffectLayer(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode for the item.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void WeatherEffectLayer::setKindNumber(int kind)
{
    // Numbers outside the enum are dropped before the cast, so the state's switches see real
    // kinds.
    if (kind < 0 || kind >= kWeatherFxCount || kind == kindNumber())
        return;
    m_state.setKind(WeatherFx(kind));
    emit kindChanged();
    update();
}

void WeatherEffectLayer::setGlass(bool glass)
{
    if (glass == m_state.glass())
        return;
    m_state.setGlass(glass);
    emit flagsChanged();
    update();
}

void WeatherEffectLayer::setDay(bool day)
{
    if (day == m_state.day())
        return;
    m_state.setDay(day);
    emit flagsChanged();
    update();
}

void WeatherEffectLayer::seed(quint64 seed)
{
    // Only the four settings carry over; particles, elapsed time and lightning start again from
    // the new seed.
    WeatherEffectLayerState fresh(seed);
    fresh.setKind(m_state.kind());
    fresh.setGlass(m_state.glass());
    fresh.setDay(m_state.day());
    fresh.setSize(m_state.size());
    m_state = std::move(fresh);
}

void WeatherEffectLayer::setSelfStepping(bool on)
{
    m_selfStepping = on;
    followWindow();
}

void WeatherEffectLayer::step(double elapsedSeconds)
{
    // An empty layer asks for no repaint, but the step is still counted and signalled.
    if (m_state.tick(elapsedSeconds))
        update();
    ++m_frames;
    emit stepped();
}

void WeatherEffectLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A new size drops the particles, and the next tick makes them again for the new area.
    m_state.setSize(newGeometry.size());
    update();
}

void WeatherEffectLayer::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        followWindow();
}

void WeatherEffectLayer::followWindow()
{
    // A null target means stop: self-stepping is off, the layer is hidden or it has no window.
    QQuickWindow *target = m_selfStepping && isVisible() ? window() : nullptr;
    if (target == m_window && (target != nullptr) == bool(m_frameConnection))
        return;
    QObject::disconnect(m_frameConnection);
    m_frameConnection = {};
    m_window = target;
    if (!target)
        return;
    // The clock runs on while the layer is hidden. The first step after that sees the whole gap,
    // and tick limits how far it moves the particles.
    if (!m_clock.isValid())
        m_clock.start();
    // Once per frame, on the UI thread before the scene is synchronised.
    m_frameConnection = connect(target, &QQuickWindow::afterAnimating, this, &WeatherEffectLayer::onFrame);
    // afterAnimating comes with a frame, so one is requested here to start the loop.
    update();
}

void WeatherEffectLayer::onFrame()
{
    if (!isVisible())
        return;
    step(double(m_clock.nsecsElapsed()) / 1e9);
}

// Runs on the render thread while the UI thread is blocked, which is why m_state can be read
// without a lock.
QSGNode *WeatherEffectLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<EffectNode *>(old);
    // Sized for the particles the kind, mode and size hold, made or not yet.
    const int particles = WeatherEffectLayerState::particleCount(m_state.kind(), m_state.glass(), m_state.size());
    const WeatherMesh::Cost capacity = WeatherPainter::capacity(m_state.kind(), m_state.glass(), particles, m_state.size());
    if (capacity.vertices == 0 || m_state.size().isEmpty()) {
        delete node;
        return nullptr;
    }
    if (!node || node->kind != m_state.kind() || node->glass != m_state.glass() || node->size != m_state.size()
        || node->particles != particles) {
        if (!node) {
            node = new EffectNode;
            node->setMaterial(new QSGVertexColorMaterial);
            node->setFlag(QSGNode::OwnsMaterial);
        }
        // Indices are 16 bits wide, so the capacity must stay within 65,536 vertices.
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), capacity.vertices,
                                         capacity.indices, QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        geometry->setVertexDataPattern(QSGGeometry::StreamPattern);
        geometry->setIndexDataPattern(QSGGeometry::StreamPattern);
        std::memset(geometry->indexData(), 0, size_t(capacity.indices) * sizeof(quint16));
        // Once OwnsGeometry is set, setGeometry deletes the geometry it replaces, so a rebuild
        // does not leak the old buffers.
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->kind = m_state.kind();
        node->glass = m_state.glass();
        node->size = m_state.size();
        node->particles = particles;
        // Starting from the full capacity makes the first frame clear everything it leaves unused.
        m_lastIndexCount = capacity.indices;
        ++m_allocations;
    }
    QSGGeometry *geometry = node->geometry();
    WeatherMesh mesh(geometry->vertexDataAsColoredPoint2D(), geometry->vertexCount(), geometry->indexDataAsUShort(),
                     geometry->indexCount());
    WeatherPainter::paint(m_state, mesh);
    // What this frame does not draw is degenerate: every index of the rest points at vertex 0.
    if (mesh.indexCount() < m_lastIndexCount)
        std::memset(geometry->indexDataAsUShort() + mesh.indexCount(), 0,
                    size_t(m_lastIndexCount - mesh.indexCount()) * sizeof(quint16));
    // Only the part used by the last frame needs clearing: after 600 indices, a frame with 480
    // zeroes 120, and another with 480 zeroes none.
    m_lastIndexCount = mesh.indexCount();
    // The vertices were rewritten in place, so the renderer has to be told to upload them again.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace tesk
