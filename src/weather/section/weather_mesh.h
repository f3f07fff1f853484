#pragma once

#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSGGeometry>

#include <span>

namespace tesk {

// Writes coloured triangles (premultiplied vertex colours, 16-bit indices) into buffers
// it is given, for the weather effects: antialiased discs and capsule lines (a one-pixel
// rim fading to nothing), blurred discs and ellipses (rings whose alpha follows the
// normal curve), radial glows (rings at their stops), soft lines, a crescent, and
// blurred circles of one colour merged into one layer on a grid. A shape that would not
// fit is left out and counted in `overflows`.
class WeatherMesh {
public:
    using Vertex = QSGGeometry::ColoredPoint2D;

    struct Cost {
        int vertices = 0;
        int indices = 0;
        Cost operator+(const Cost &o) const { return {vertices + o.vertices, indices + o.indices}; }
        Cost operator*(int n) const { return {vertices * n, indices * n}; }
    };
    struct Stop {
        double at;
        QRgb color;
        double opacity;
    };
    struct BlurredCircle {
        QPointF centre;
        double radius;
        double opacity;
    };
    static constexpr int kMaxBlurredCircles = 64;

    WeatherMesh(Vertex *vertices, int vertexCapacity, quint16 *indices, int indexCapacity);

    int vertexCount() const { return m_vertexCount; }
    int indexCount() const { return m_indexCount; }
    int overflows() const { return m_overflows; }

    void disc(QPointF centre, double radius, QRgb color, double opacity, int segments);
    void blurredEllipse(QPointF centre, double rx, double ry, double sigma, QRgb color, double opacity, int segments,
                        int rings);
    void glow(QPointF centre, double radius, const Stop (&stops)[3], int segments);
    void line(QPointF from, QPointF to, double width, QRgb color, double opacity, int capSegments);
    void softLine(QPointF from, QPointF to, double width, double sigma, QRgb color, double opacity, int strips);
    void rect(const QRectF &area, QRgb color, double opacity);
    // Disc A minus disc B of the same radius, B's centre inside A.
    void crescent(QPointF centreA, QPointF centreB, double radius, QRgb color, double opacity, int samples);
    // Up to kMaxBlurredCircles circles of one colour, each blurred with `sigma`, as the
    // single layer that blending them one over another would give (alpha 1 − Π(1 − aᵢ),
    // whatever their order): a grid over `area` with square cells of `cell` pixels whose
    // corners carry that alpha, leaving out the cells clear at all four corners. Each
    // pixel is blended once however many circles overlap there: a software rasteriser
    // pays per blended pixel, and soft shapes this large would cover the area twice over.
    void blurredCircles(const QSizeF &area, double cell, std::span<const BlurredCircle> circles, double sigma,
                        QRgb color);

    static Cost discCost(int segments) { return {1 + 2 * segments, 9 * segments}; }
    static Cost blurredCost(int segments, int rings) { return {1 + (rings + 1) * segments, 3 * segments + 6 * segments * rings}; }
    static Cost glowCost(int segments) { return {1 + 2 * segments, 9 * segments}; }
    static Cost lineCost(int capSegments) { return {2 + 4 * (capSegments + 1), 18 * capSegments + 18}; }
    static Cost softLineCost(int strips) { return {2 * (strips + 1), 6 * strips}; }
    static Cost rectCost() { return {4, 6}; }
    static Cost crescentCost(int samples) { return {2 * samples, 6 * (samples - 1)}; }
    static Cost gridCost(const QSizeF &area, double cell);
    // `preferred`, doubled until a grid over `area` fits 16-bit indices.
    static double gridCell(const QSizeF &area, double preferred);

    // The standard normal distribution function.
    static double normalCdf(double x);

private:
    bool reserve(Cost cost);
    int vertex(double x, double y, QRgb color, double alpha);
    void triangle(int a, int b, int c);
    void quad(int a, int b, int c, int d); // a-b-c, a-c-d

    Vertex *m_vertices;
    quint16 *m_indices;
    int m_vertexCapacity;
    int m_indexCapacity;
    int m_vertexCount = 0;
    int m_indexCount = 0;
    int m_overflows = 0;
};

} // namespace tesk
