/*
 * Draws the current moment of an effect layer into a mesh, and works out beforehand how much
 * buffer room that can take. Painting only reads the state: the kind, day and glass flags choose
 * the shapes, while particles, running time and lightning place them. The capacity adds up the
 * mesh's cost functions for the same shapes, so a change to what is painted needs the same change
 * there, or the mesh leaves out what doesn't fit.
 */
#include "weather/section/weather_painter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tesk {

namespace {

constexpr double kTau = 6.283185307179586;
using Cost = WeatherMesh::Cost;
using P = WeatherPainter;

QPointF sunCentre(const WeatherEffectLayerState &state)
{
    // Sun and moon share this place, 70 pixels in from the right and top edges.
    return {state.size().width() - 70, 70};
}

void paintSun(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    const QPointF c = sunCentre(state);
    // The last stop is clear; as vertex colours are premultiplied, its black doesn't darken the
    // fade.
    const WeatherMesh::Stop glow[3] = {{0, 0xFFFFD56B, 0.55}, {0.4, 0xFFFFB23E, 0.18}, {1, 0x00000000, 0}};
    mesh.glow(c, 220, glow, P::kGlowSegments);
    const double t = state.t();
    for (int i = 0; i < 12; ++i) {
        // Twelve rays 30° apart, turning 0.25 radians a second, which is one turn in about 25
        // seconds.
        const double angle = kTau * i / 12 + 0.25 * t;
        // Tips move between 70 and 86 pixels from the centre; adding i puts each ray at another
        // point of the swing.
        const double outer = 78 + 8 * std::sin(1.5 * t + i);
        const QPointF dir(std::cos(angle), std::sin(angle));
        mesh.line(c + 56 * dir, c + outer * dir, 3, 0xFFFFD874, 0.2, P::kCapSegments);
    }
    mesh.disc(c, 46, 0xFFFFCB5C, 0.95, P::kSunSegments);
    for (const WeatherParticle &p : state.particles())
        mesh.disc({p.x, p.y}, p.size, 0xFFFFE7A8, p.opacity, P::kSmallSegments);
}

void paintMoon(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    const QPointF c = sunCentre(state);
    const WeatherMesh::Stop glow[3] = {{0, 0xFFCBE3FF, 0.35}, {0.4, 0xFF8FB6FF, 0.12}, {1, 0x00000000, 0}};
    mesh.glow(c, 200, glow, P::kGlowSegments);
    for (const WeatherParticle &p : state.particles())
        mesh.disc({p.x, p.y}, 0.8 * p.size, 0xFFE2EDFF, 0.85 * p.opacity, P::kSmallSegments);
    // The cutting disc lies to the left and below, so the lit part is at the upper right. The
    // shift of about 14.4 pixels is well within the radius of 36, as crescent() requires.
    mesh.crescent(c, c + QPointF(-12, 8), 36, 0xFFE2EDFF, 0.95, P::kCrescentSamples);
}

void paintClouds(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    std::array<WeatherMesh::BlurredCircle, WeatherMesh::kMaxBlurredCircles> circles;
    size_t count = 0;
    for (const WeatherParticle &p : state.particles()) {
        // Each cloud takes three circles, so 64 places hold 21 clouds; any after that aren't
        // drawn.
        if (count + 3 > circles.size())
            break;
        const double s = p.size;
        circles[count++] = {{p.x, p.y}, s, p.opacity};
        circles[count++] = {{p.x + 0.7 * s, p.y + 0.18 * s}, 0.7 * s, p.opacity};
        circles[count++] = {{p.x - 0.7 * s, p.y + 0.2 * s}, 0.6 * s, p.opacity};
    }
    mesh.blurredCircles(state.size(), WeatherMesh::gridCell(state.size(), P::kCloudCell),
                        std::span(circles.data(), count), 30, 0xFFFFFFFF);
}

void paintFog(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    const double w = state.size().width();
    const double h = state.size().height();
    for (int i = 0; i < 4; ++i) {
        // The remainder restarts a band after a full crossing: band 0 takes 1 / 0.02 = 50 seconds,
        // band 3 at 0.044 about 23. The 0.3 * i keeps them from starting together.
        const double p = std::fmod(state.t() * (0.02 + 0.008 * i) + 0.3 * i, 1.0);
        const QPointF c(p * (w + 400) - 200, (0.25 + 0.18 * i) * h);
        mesh.blurredEllipse(c, 260, 75, 40, 0xFFFFFFFF, 0.05 + 0.012 * i, P::kFogSegments, P::kBlurRings);
    }
}

void paintStreaks(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    const double slant = state.kind() == WeatherFx::drizzle ? 4 : state.kind() == WeatherFx::rain ? 8 : 14;
    for (const WeatherParticle &p : state.particles())
        mesh.line({p.x, p.y}, {p.x + slant, p.y + p.size}, p.aux, 0xFFBFE0FF, p.opacity, P::kCapSegments);
}

void paintLightning(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    const double flash = state.flash();
    if (flash <= 0.01)
        return;
    mesh.rect(QRectF(QPointF(0, 0), state.size()), 0xFFE9E1FF, 0.22 * flash);
    const std::vector<QPointF> &bolt = state.bolt();
    if (bolt.size() < 2)
        return;
    // The same limit is used in capacity(), so a longer bolt loses its tail rather than outgrowing
    // the buffers.
    const size_t segments = std::min<size_t>(bolt.size() - 1, P::kMaxBoltSegments);
    // The whole halo goes first; in a single loop the halo of one segment would tint the white
    // core of the one before.
    for (size_t i = 0; i < segments; ++i)
        mesh.softLine(bolt[i], bolt[i + 1], 5, 6, 0xFFB98BFF, 0.5 * flash, P::kBoltStrips);
    for (size_t i = 0; i < segments; ++i)
        mesh.line(bolt[i], bolt[i + 1], 2, 0xFFFFFFFF, flash, P::kCapSegments);
}

void paintSnow(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    for (const WeatherParticle &p : state.particles())
        mesh.disc({p.x, p.y}, p.size, 0xFFFFFFFF, p.opacity, P::kFlakeSegments);
}

void paintWind(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    for (const WeatherParticle &p : state.particles())
        mesh.line({p.x, p.y}, {p.x + p.size, p.y - 0.18 * p.size}, p.aux, 0xFFFFFFFF, p.opacity, P::kCapSegments);
}

void paintGlass(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    for (const WeatherParticle &p : state.particles()) {
        const double s = p.size;
        // For a size of 10 the trail is 7 wide and runs from 46.5 to 3.5 above the drop's centre.
        // It is drawn first so that the drop lies over its lower end.
        if (p.aux == 1) // a sliding drop leaves a trail
            mesh.line({p.x, p.y - 5 * s + 0.35 * s}, {p.x, p.y - 0.35 * s}, 0.7 * s, 0xFFCFE6FF, 0.4 * p.opacity,
                      P::kCapSegments);
        mesh.blurredEllipse({p.x, p.y}, s, s, 1.4, 0xFFCFE6FF, p.opacity, P::kDropSegments, P::kDropRings);
        // The highlight sits up and to the left, brighter than the drop, and is capped at 1 once
        // the drop's opacity passes about 0.71.
        mesh.disc({p.x - 0.3 * s, p.y - 0.3 * s}, 0.32 * s, 0xFFFFFFFF, std::min(1.0, 1.4 * p.opacity),
                  P::kSmallSegments);
    }
}

} // namespace

WeatherMesh::Cost WeatherPainter::capacity(WeatherFx kind, bool glass, int n, const QSizeF &size)
{
    const Cost line = WeatherMesh::lineCost(kCapSegments);
    // Counts a trail for every drop, although only sliding ones draw it, so the room is enough
    // whichever drops slide.
    if (glass)
        return (line + WeatherMesh::blurredCost(kDropSegments, kDropRings) + WeatherMesh::discCost(kSmallSegments)) * n;
    switch (kind) {
    case WeatherFx::clear: {
        const Cost glow = WeatherMesh::glowCost(kGlowSegments);
        const Cost motes = WeatherMesh::discCost(kSmallSegments) * n;
        const Cost sun = glow + line * 12 + WeatherMesh::discCost(kSunSegments) + motes;
        const Cost moon = glow + motes + WeatherMesh::crescentCost(kCrescentSamples);
        // Room for either picture, taken separately for vertices and indices, so switching between
        // day and night doesn't need larger buffers.
        return {std::max(sun.vertices, moon.vertices), std::max(sun.indices, moon.indices)};
    }
    case WeatherFx::clouds:
        return n > 0 ? WeatherMesh::gridCost(size, WeatherMesh::gridCell(size, kCloudCell)) : Cost{};
    case WeatherFx::fog:
        return WeatherMesh::blurredCost(kFogSegments, kBlurRings) * 4;
    case WeatherFx::drizzle:
    case WeatherFx::rain:
    case WeatherFx::wind:
        return line * n;
    case WeatherFx::storm:
        return line * n + WeatherMesh::rectCost()
               + (WeatherMesh::softLineCost(kBoltStrips) + line) * kMaxBoltSegments;
    case WeatherFx::snow:
        return WeatherMesh::discCost(kFlakeSegments) * n;
    }
    return {};
}

void WeatherPainter::paint(const WeatherEffectLayerState &state, WeatherMesh &mesh)
{
    // The glass flag outranks the kind, in the same order as in capacity().
    if (state.glass()) {
        paintGlass(state, mesh);
        return;
    }
    switch (state.kind()) {
    case WeatherFx::clear:
        if (state.day())
            paintSun(state, mesh);
        else
            paintMoon(state, mesh);
        break;
    case WeatherFx::clouds:
        paintClouds(state, mesh);
        break;
    case WeatherFx::fog:
        paintFog(state, mesh);
        break;
    case WeatherFx::drizzle:
    case WeatherFx::rain:
        paintStreaks(state, mesh);
        break;
    case WeatherFx::storm:
        paintStreaks(state, mesh);
        // Comes after the streaks so that flash and bolt lie over the rain.
        paintLightning(state, mesh);
        break;
    case WeatherFx::snow:
        paintSnow(state, mesh);
        break;
    case WeatherFx::wind:
        paintWind(state, mesh);
        break;
    }
}

} // namespace tesk
