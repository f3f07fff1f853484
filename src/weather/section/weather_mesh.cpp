/*
 * Builds the triangles of soft and antialiased shapes straight into the caller's vertex and index
 * buffers. Each shape first asks for its whole cost, then appends its vertices, then joins them by
 * index; the two running counts are the state that successive shapes share. Softness comes from
 * alpha stored at the vertices, which is interpolated across the triangles between them. Shapes
 * are appended in call order, so later ones lie over earlier ones when the indices are drawn in
 * sequence.
 */
#include "weather/section/weather_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tesk {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kMaxTableSegments = 128;

// Cosine and sine of 2πi/n for every n up to 128, made once (thread-safe) and shared by
// the render thread and tests: a frame draws thousands of round shapes.
const QPointF *unitCircle(int segments)
{
    // The entry for 0 stays empty, which is why lookups start at 1. The tables aren't changed
    // after this, so the pointers handed out stay valid.
    static const std::vector<std::vector<QPointF>> tables = [] {
        std::vector<std::vector<QPointF>> all(kMaxTableSegments + 1);
        for (int n = 1; n <= kMaxTableSegments; ++n)
            for (int i = 0; i < n; ++i)
                all[size_t(n)].emplace_back(std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n));
        return all;
    }();
    // The clamp only limits which table is chosen. Callers go on to read `segments` entries from
    // it, so their count has to lie between 1 and 128.
    return tables[size_t(std::clamp(segments, 1, kMaxTableSegments))].data();
}

// Cosine and sine of π·j/c for j = 0 … c: the half turn of a line's round cap.
const QPointF *halfTurn(int capSegments)
{
    static const std::vector<std::vector<QPointF>> tables = [] {
        std::vector<std::vector<QPointF>> all(17);
        for (int c = 1; c <= 16; ++c)
            for (int j = 0; j <= c; ++j)
                all[size_t(c)].emplace_back(std::cos(kPi * j / c), std::sin(kPi * j / c));
        return all;
    }();
    // A table for c holds c + 1 points, both ends included. As with the circle, callers read by
    // their own count, which has to be 1 to 16.
    return tables[size_t(std::clamp(capSegments, 1, 16))].data();
}

// The normal distribution function from a table with linear steps between its entries
// (off by under 1e-5): a frame of clouds reads it thousands of times, erfc costs more.
double tabledNormalCdf(double x)
{
    constexpr double kReach = 6;
    constexpr int kPerUnit = 64;
    constexpr int kEntries = int(2 * kReach) * kPerUnit + 1;
    static const std::array<double, kEntries> table = [] {
        std::array<double, kEntries> values{};
        for (int i = 0; i < kEntries; ++i)
            values[size_t(i)] = WeatherMesh::normalCdf(-kReach + double(i) / kPerUnit);
        return values;
    }();
    // Position in table steps: x = 0 gives (0 + 6) * 64 = 384, the middle of the 769 entries,
    // where the value is 0.5. Anything beyond ±6 takes the end value.
    const double at = (std::clamp(x, -kReach, kReach) + kReach) * kPerUnit;
    // At x = 6 the position is 768, the last entry; stepping back to 767 with f = 1 still reads
    // that entry and keeps the `below + 1` lookup inside the table.
    const int below = std::min(int(at), kEntries - 2);
    const double f = at - below;
    return table[size_t(below)] * (1 - f) + table[size_t(below) + 1] * f;
}

} // namespace

WeatherMesh::WeatherMesh(Vertex *vertices, int vertexCapacity, quint16 *indices, int indexCapacity)
    : m_vertices(vertices), m_indices(indices), m_vertexCapacity(vertexCapacity), m_indexCapacity(indexCapacity)
{
}

double WeatherMesh::normalCdf(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

bool WeatherMesh::reserve(Cost cost)
{
    // This is the one bounds check: vertex() and triangle() write without any. A shape therefore
    // has to emit no more than its cost function states, and a refused shape leaves both counts as
    // they were, so a smaller one may still fit afterwards.
    if (m_vertexCount + cost.vertices > m_vertexCapacity || m_indexCount + cost.indices > m_indexCapacity) {
        ++m_overflows;
        return false;
    }
    return true;
}

int WeatherMesh::vertex(double x, double y, QRgb color, double alpha)
{
    // The colour's own alpha and the given opacity multiply, and the channels are scaled by the
    // result. White at opacity 0.5 is stored as 128 in all four bytes; at opacity 0 all four are
    // 0, which is what the clear rims rely on.
    const double a = std::clamp(alpha * qAlpha(color) / 255.0, 0.0, 1.0);
    const auto channel = [a](int value) { return uchar(std::lround(value * a)); };
    m_vertices[m_vertexCount].set(float(x), float(y), channel(qRed(color)), channel(qGreen(color)),
                                  channel(qBlue(color)), uchar(std::lround(a * 255)));
    return m_vertexCount++;
}

void WeatherMesh::triangle(int a, int b, int c)
{
    // Indices count from the start of the vertex buffer, not of the shape, and are narrowed to 16
    // bits, so one mesh can address vertices 0 to 65535 at most.
    m_indices[m_indexCount++] = quint16(a);
    m_indices[m_indexCount++] = quint16(b);
    m_indices[m_indexCount++] = quint16(c);
}

void WeatherMesh::quad(int a, int b, int c, int d)
{
    // The corners have to be given in order round the outline; crossing two of them would fold the
    // quad over itself.
    triangle(a, b, c);
    triangle(a, c, d);
}

void WeatherMesh::disc(QPointF centre, double radius, QRgb color, double opacity, int segments)
{
    if (!reserve(discCost(segments)))
        return;
    const int c = vertex(centre.x(), centre.y(), color, opacity);
    const int first = m_vertexCount;
    const QPointF *circle = unitCircle(segments);
    for (int i = 0; i < segments; ++i) {
        const double cx = circle[i].x();
        const double sy = circle[i].y();
        // Inner and outer points alternate, so segment i has its inner point at first + 2i and its
        // rim point right after it.
        vertex(centre.x() + radius * cx, centre.y() + radius * sy, color, opacity);
        vertex(centre.x() + (radius + 1) * cx, centre.y() + (radius + 1) * sy, color, 0);
    }
    for (int i = 0; i < segments; ++i) {
        const int inner = first + 2 * i;
        // The remainder joins the last segment to the first. Each segment adds one fan triangle
        // and one rim quad, 9 indices: 12 segments take 25 vertices and 108 indices.
        const int next = first + 2 * ((i + 1) % segments);
        triangle(c, inner, next);
        quad(inner, inner + 1, next + 1, next);
    }
}

void WeatherMesh::blurredEllipse(QPointF centre, double rx, double ry, double sigma, QRgb color, double opacity,
                                 int segments, int rings)
{
    if (!reserve(blurredCost(segments, rings)))
        return;
    // The nearest edge decides how far the blur reaches into the centre: with radii 260 and 75 and
    // a sigma of 40, the centre gets normalCdf(1.875), about 0.97 of the opacity.
    const double shortest = std::min(rx, ry);
    const int c = vertex(centre.x(), centre.y(), color, opacity * normalCdf(shortest / sigma));
    const int first = m_vertexCount;
    for (int k = 0; k <= rings; ++k) {
        // From two sigmas inside the edge to two outside; the alpha of a blurred edge.
        const double offset = -2 * sigma + 4 * sigma * k / rings;
        // A radius under two sigmas would turn the inner rings inside out: 75 with a sigma of 40
        // gives 75 - 80 = -5. Such rings collapse onto the centre line instead.
        const double ringX = std::max(0.0, rx + offset);
        const double ringY = std::max(0.0, ry + offset);
        // The alpha falls from about 0.977 of the opacity on the innermost ring, through one half
        // at the true edge, to about 0.023 on the outermost.
        const double alpha = opacity * normalCdf(-offset / sigma);
        const QPointF *circle = unitCircle(segments);
        for (int i = 0; i < segments; ++i)
            vertex(centre.x() + ringX * circle[i].x(), centre.y() + ringY * circle[i].y(), color, alpha);
    }
    for (int i = 0; i < segments; ++i)
        triangle(c, first + i, first + (i + 1) % segments);
    for (int k = 0; k < rings; ++k)
        for (int i = 0; i < segments; ++i) {
            // Rings are stored one after another, so the same point one ring further out is
            // `segments` vertices later.
            const int a = first + k * segments + i;
            const int b = first + k * segments + (i + 1) % segments;
            quad(a, a + segments, b + segments, b);
        }
}

void WeatherMesh::glow(QPointF centre, double radius, const Stop (&stops)[3], int segments)
{
    if (!reserve(glowCost(segments)))
        return;
    // The first stop is placed at the centre whatever its `at` says; only the other two positions
    // are read.
    const int c = vertex(centre.x(), centre.y(), stops[0].color, stops[0].opacity);
    const int first = m_vertexCount;
    const QPointF *circle = unitCircle(segments);
    for (int ring = 1; ring <= 2; ++ring)
        for (int i = 0; i < segments; ++i) {
            const double r = radius * stops[ring].at;
            vertex(centre.x() + r * circle[i].x(), centre.y() + r * circle[i].y(), stops[ring].color,
                   stops[ring].opacity);
        }
    for (int i = 0; i < segments; ++i) {
        const int a = first + i;
        const int b = first + (i + 1) % segments;
        triangle(c, a, b);
        quad(a, a + segments, b + segments, b);
    }
}

void WeatherMesh::line(QPointF from, QPointF to, double width, QRgb color, double opacity, int capSegments)
{
    if (!reserve(lineCost(capSegments)))
        return;
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    // Equal end points have no direction and would divide by zero. Any unit vector will do then:
    // the two caps form a round dot.
    const QPointF d = length > 1e-9 ? QPointF(dx / length, dy / length) : QPointF(0, 1);
    const QPointF n(-d.y(), d.x());
    const double half = width / 2;
    // Each end: its centre, then the cap's points from one side to the other, inner
    // (opaque) and outer (one pixel out, clear) in turn.
    int ends[2][2];
    for (int end = 0; end < 2; ++end) {
        const QPointF p = end == 0 ? from : to;
        ends[end][0] = vertex(p.x(), p.y(), color, opacity);
        ends[end][1] = m_vertexCount;
        // From the side +n round the back of `from` to -n; from -n round the front of
        // `to` to +n: angle π/2 + πj/c, or -π/2 + πj/c, from d.
        const QPointF *turn = halfTurn(capSegments);
        const double sign = end == 0 ? 1 : -1;
        for (int j = 0; j <= capSegments; ++j) {
            // A quarter turn swaps sine and cosine, so the table serves both ends without further
            // trigonometry. For `from`, j = 0 gives (0, 1), which is +n, and the last j gives -n;
            // the changed sign mirrors this for `to`.
            const double cosA = -sign * turn[j].y();
            const double sinA = sign * turn[j].x();
            const QPointF dir = cosA * d + sinA * n;
            vertex(p.x() + half * dir.x(), p.y() + half * dir.y(), color, opacity);
            vertex(p.x() + (half + 1) * dir.x(), p.y() + (half + 1) * dir.y(), color, 0);
        }
    }
    const auto inner = [&ends](int end, int j) { return ends[end][1] + 2 * j; };
    for (int end = 0; end < 2; ++end)
        for (int j = 0; j < capSegments; ++j) {
            triangle(ends[end][0], inner(end, j), inner(end, j + 1));
            quad(inner(end, j), inner(end, j) + 1, inner(end, j + 1) + 1, inner(end, j + 1));
        }
    // The body: from's +n and -n points, to's -n and +n points.
    const int a0 = inner(0, 0), aC = inner(0, capSegments), b0 = inner(1, 0), bC = inner(1, capSegments);
    // `from` ends its cap at -n where `to` begins, so these four go round the rectangle in order.
    // The next two quads continue the clear rim along both sides; with the body they are the fixed
    // 18 indices in lineCost().
    quad(a0, aC, b0, bC);
    quad(a0, a0 + 1, bC + 1, bC);
    quad(aC, aC + 1, b0 + 1, b0);
}

void WeatherMesh::softLine(QPointF from, QPointF to, double width, double sigma, QRgb color, double opacity, int strips)
{
    if (!reserve(softLineCost(strips)))
        return;
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const double length = std::hypot(dx, dy);
    const QPointF n = length > 1e-9 ? QPointF(-dy / length, dx / length) : QPointF(1, 0);
    const double half = width / 2;
    // Two sigmas beyond each side: a width of 5 with a sigma of 6 reaches 14.5 pixels from the
    // middle. The ends get no cap or blur and are cut square.
    const double reach = half + 2 * sigma;
    const int first = m_vertexCount;
    for (int k = 0; k <= strips; ++k) {
        const double o = -reach + 2 * reach * k / strips;
        // A stripe of the line's width blurred across.
        const double alpha = opacity * (normalCdf((half - o) / sigma) - normalCdf((-half - o) / sigma));
        vertex(from.x() + o * n.x(), from.y() + o * n.y(), color, alpha);
        vertex(to.x() + o * n.x(), to.y() + o * n.y(), color, alpha);
    }
    for (int k = 0; k < strips; ++k) {
        const int a = first + 2 * k;
        // Points come in from/to pairs, hence a + 3 before a + 2 to go round the strip.
        quad(a, a + 1, a + 3, a + 2);
    }
}

void WeatherMesh::rect(const QRectF &area, QRgb color, double opacity)
{
    if (!reserve(rectCost()))
        return;
    const int a = vertex(area.left(), area.top(), color, opacity);
    const int b = vertex(area.right(), area.top(), color, opacity);
    const int c = vertex(area.right(), area.bottom(), color, opacity);
    const int d = vertex(area.left(), area.bottom(), color, opacity);
    quad(a, b, c, d);
}

void WeatherMesh::crescent(QPointF centreA, QPointF centreB, double radius, QRgb color, double opacity, int samples)
{
    const double dx = centreA.x() - centreB.x();
    const double dy = centreA.y() - centreB.y();
    const double d = std::hypot(dx, dy);
    // Coinciding discs leave nothing, discs too far apart don't cross, and one sample would divide
    // by zero below. These tests come before reserve(), so such a crescent isn't counted as an
    // overflow.
    if (d <= 1e-9 || d >= 2 * radius || samples < 2 || !reserve(crescentCost(samples)))
        return;
    // Both arcs run between the circles' two crossings through the side away from B:
    // A's far arc, and the arc of B that lies inside A.
    const double towards = std::atan2(dy, dx);
    // Half the chord between the crossings, which lies d / 2 from each centre. For radius 36 and
    // centres 14.4 apart it is about 35.3, so A's arc spans about 101.6° to each side and B's
    // about 78.4°.
    const double h = std::sqrt(radius * radius - d * d / 4);
    const double spanA = std::atan2(h, -d / 2);
    const double spanB = std::atan2(h, d / 2);
    const int first = m_vertexCount;
    for (int j = 0; j < samples; ++j) {
        // At -1 and 1 both arcs are at a crossing, so the point pairs meet there and the crescent
        // tapers to its tips.
        const double f = -1 + 2.0 * j / (samples - 1);
        const double angleA = towards + spanA * f;
        const double angleB = towards + spanB * f;
        vertex(centreA.x() + radius * std::cos(angleA), centreA.y() + radius * std::sin(angleA), color, opacity);
        vertex(centreB.x() + radius * std::cos(angleB), centreB.y() + radius * std::sin(angleB), color, opacity);
    }
    for (int j = 0; j + 1 < samples; ++j) {
        const int a = first + 2 * j;
        quad(a, a + 2, a + 3, a + 1);
    }
}

WeatherMesh::Cost WeatherMesh::gridCost(const QSizeF &area, double cell)
{
    if (area.isEmpty() || cell <= 0)
        return {};
    const int columns = int(std::ceil(area.width() / cell));
    const int rows = int(std::ceil(area.height() / cell));
    // An area of 1280 × 720 with cells of 20 has 64 × 36 cells: 65 × 37 = 2405 vertices and 13,824
    // indices.
    return {(columns + 1) * (rows + 1), 6 * columns * rows};
}

double WeatherMesh::gridCell(const QSizeF &area, double preferred)
{
    double cell = preferred;
    // For 5120 × 2880 and a preferred 10 the grid needs 148,257 vertices, so the cell becomes 20,
    // with 37,265. An empty area or a cell of 0 costs nothing and ends the loop at once.
    while (gridCost(area, cell).vertices > 65535)
        cell *= 2;
    return cell;
}

void WeatherMesh::blurredCircles(const QSizeF &area, double cell, std::span<const BlurredCircle> circles,
                                 double sigma, QRgb color)
{
    const Cost cost = gridCost(area, cell);
    // The list of nearby circles below has a fixed size, so a longer span is refused whole and
    // counted once.
    if (circles.size() > size_t(kMaxBlurredCircles)) {
        ++m_overflows;
        return;
    }
    if (cost.vertices == 0 || !reserve(cost))
        return;
    const int columns = int(std::ceil(area.width() / cell));
    const int rows = int(std::ceil(area.height() / cell));
    // Three sigmas out an edge's alpha is under 0.14 % of its opacity: below what 8 bits hold.
    const double reach = 3 * sigma;
    const int first = m_vertexCount;
    std::array<const BlurredCircle *, kMaxBlurredCircles> nearby{};
    for (int row = 0; row <= rows; ++row) {
        // The last row sits on the area's edge even when the height isn't a multiple of the cell:
        // a height of 50 with cells of 20 gives 0, 20, 40 and 50.
        const double y = std::min(row * cell, area.height());
        size_t nearbyCount = 0;
        // Circles too far above or below are dropped once per row, which spares every vertex of
        // the row from testing them.
        for (const BlurredCircle &c : circles)
            if (std::abs(y - c.centre.y()) < c.radius + reach)
                nearby[nearbyCount++] = &c;
        for (int column = 0; column <= columns; ++column) {
            const double x = std::min(column * cell, area.width());
            double clear = 1; // the share of what lies below that shows through
            for (size_t i = 0; i < nearbyCount; ++i) {
                const BlurredCircle &c = *nearby[i];
                const double dx = x - c.centre.x();
                const double dy = y - c.centre.y();
                const double outer = c.radius + reach;
                const double squared = dx * dx + dy * dy;
                // Comparing squares leaves the square root to the circles that do contribute.
                if (squared < outer * outer)
                    clear *= 1 - c.opacity * tabledNormalCdf((c.radius - std::sqrt(squared)) / sigma);
            }
            // Two circles that each cover this point at 0.5 leave 0.5 * 0.5 = 0.25 clear, so the
            // alpha is 0.75.
            vertex(x, y, color, 1 - clear);
        }
    }
    // Reads the rounded 8-bit alpha back from the vertex buffer, so the buffer has to be readable
    // as well as writable.
    const auto clearAt = [this](int index) { return m_vertices[index].a == 0; };
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int a = first + row * (columns + 1) + column;
            const int below = a + columns + 1;
            // Skipped cells keep their vertices and only save indices, so the index count can end
            // below the reserved cost.
            if (clearAt(a) && clearAt(a + 1) && clearAt(below) && clearAt(below + 1))
                continue;
            quad(a, a + 1, below + 1, below);
        }
}

} // namespace tesk
