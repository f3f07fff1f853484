#pragma once

#include "weather/section/weather_effect_state.h"
#include "weather/section/weather_mesh.h"

namespace tesk {

// Draws a layer's state as triangles: the glass layer its drops; the sky layer the sun
// (day) or moon (night) with motes for clear, clouds, fog banks, streaks (and lightning
// in a storm), snow or wind streaks.
class WeatherPainter {
public:
    // The most a layer of this kind, mode, particle count and size can draw in one frame,
    // whatever its day flag, lightning and particles do: its buffers are made this big
    // once and rewritten in place every frame.
    static WeatherMesh::Cost capacity(WeatherFx kind, bool glass, int particleCount, const QSizeF &size);
    static void paint(const WeatherEffectLayerState &state, WeatherMesh &mesh);

    // Shape detail (segments of a round shape, rings of a blur), fixed per shape.
    static constexpr int kGlowSegments = 48;
    static constexpr int kSunSegments = 64;
    static constexpr int kCrescentSamples = 40;
    static constexpr int kSmallSegments = 8;
    static constexpr int kFlakeSegments = 10;
    static constexpr int kFogSegments = 40;
    static constexpr int kBlurRings = 6;
    static constexpr int kDropSegments = 16;
    static constexpr int kDropRings = 4;
    static constexpr int kCapSegments = 3;
    static constexpr int kBoltStrips = 6;
    static constexpr int kMaxBoltSegments = 12;
    // The clouds' grid, in pixels: a multiple of 4 keeps the cells' edges on a software
    // rasteriser's pixel blocks; a blur of sigma 30 sampled this often strays by under
    // two levels of 255 between the corners.
    static constexpr double kCloudCell = 24;
};

} // namespace tesk
