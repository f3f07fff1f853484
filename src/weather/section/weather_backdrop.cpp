/*
 * Draws a rectangle with a colour at each corner and lets the GPU blend between them. A change of
 * colour or size calls update(), which makes the scene graph call updatePaintNode() for the next
 * frame; that builds the node once and afterwards only rewrites its four vertices.
 */
#include "weather/section/weather_backdrop.h"

#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

namespace tesk {

WeatherBackdrop::WeatherBackdrop(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void WeatherBackdrop::setTopLeft(const QColor &color)
{
    if (m_topLeft == color)
        return;
    m_topLeft = color;
    emit colorsChanged();
    update();
}

void WeatherBackdrop::setBottomRight(const QColor &color)
{
    if (m_bottomRight == color)
        return;
    m_bottomRight = color;
    emit colorsChanged();
    update();
}

QColor WeatherBackdrop::colorAt(const QColor &from, const QColor &to, double x, double y, double w, double h)
{
    const double span = w * w + h * h;
    // Projects the point onto the diagonal. In a 200 × 100 box the top-right corner gives 40000 /
    // 50000 = 0.8 and the bottom-left one 10000 / 50000 = 0.2. An empty box gives 0, the starting
    // colour.
    const double t = span > 0 ? qBound(0.0, (x * w + y * h) / span, 1.0) : 0.0;
    const auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

void WeatherBackdrop::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A plain move needs no new vertices, as they are in the item's own coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *WeatherBackdrop::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 4);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node->setGeometry(geometry);
        // With the two ownership flags the node deletes its geometry and material along with
        // itself; without them both would leak.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    const double w = width();
    const double h = height();
    // The order matters for a triangle strip: the two triangles share the edge from top-right to
    // bottom-left.
    const QPointF corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    QSGGeometry::ColoredPoint2D *vertices = node->geometry()->vertexDataAsColoredPoint2D();
    for (int i = 0; i < 4; ++i) {
        // Premultiplied, as the vertex-colour material expects.
        const QColor c = colorAt(m_topLeft, m_bottomRight, corners[i].x(), corners[i].y(), w, h);
        const double a = c.alphaF();
        vertices[i].set(float(corners[i].x()), float(corners[i].y()), uchar(qRound(c.redF() * a * 255)),
                        uchar(qRound(c.greenF() * a * 255)), uchar(qRound(c.blueF() * a * 255)), uchar(qRound(a * 255)));
    }
    // Without this mark the renderer may go on drawing the old vertices.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace tesk
