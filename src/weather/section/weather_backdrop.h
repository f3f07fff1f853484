#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// The weather section's background: a linear gradient from the top-left corner to the
// bottom-right one, drawn as two triangles whose corner colours give the gradient
// exactly (it is linear in x and y). One scene-graph node, no texture.
class WeatherBackdrop : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor topLeft READ topLeft WRITE setTopLeft NOTIFY colorsChanged)
    Q_PROPERTY(QColor bottomRight READ bottomRight WRITE setBottomRight NOTIFY colorsChanged)
public:
    explicit WeatherBackdrop(QQuickItem *parent = nullptr);

    QColor topLeft() const { return m_topLeft; }
    void setTopLeft(const QColor &color);
    QColor bottomRight() const { return m_bottomRight; }
    void setBottomRight(const QColor &color);

    // The gradient's colour at (x, y) of a w × h box.
    static QColor colorAt(const QColor &from, const QColor &to, double x, double y, double w, double h);

signals:
    void colorsChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_topLeft = Qt::black;
    QColor m_bottomRight = Qt::black;
};

} // namespace tesk
