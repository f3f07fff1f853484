/*
 * Steps a weather layer's simulation by hand, without a window, and checks its particles, clock,
 * lightning and drawn mesh. layer() builds a seeded state, run() or a direct tick() feeds it
 * elapsed seconds, and the tests read the results back through its accessors. Particles appear
 * with the first tick at a usable size, so a test ticks once before it counts them or asks
 * WeatherPainter for a capacity. The painting tests own the vertex and index buffers, and the mesh
 * writes into them.
 */
#include "weather/section/weather_effect_state.h"
#include "weather/section/weather_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tesk {
namespace {

const QSizeF k720(1280, 720);

WeatherEffectLayerState layer(WeatherFx kind, bool glass, QSizeF size, quint64 seed = 7)
{
    WeatherEffectLayerState state(seed);
    state.setKind(kind);
    state.setGlass(glass);
    state.setSize(size);
    return state;
}

// Ticks `frames` frames of `seconds` each, after the first one at `start`.
void run(WeatherEffectLayerState &state, int frames, double seconds = 0.016, double start = 0.016)
{
    double elapsed = start;
    // tick() takes the time since the start, not the length of a frame, so elapsed keeps growing:
    // three frames tick at 0.016, 0.032 and 0.048.
    for (int i = 0; i < frames; ++i, elapsed += seconds)
        state.tick(elapsed);
}

TEST(WeatherEffectState, ParticleCountsFollowTheKindModeAndArea)
{
    struct Case {
        WeatherFx kind;
        bool glass;
        QSizeF size;
        int count;
    };
    // Counts do not follow the area in proportion: a quarter of the 720p area gives 140 · 0.4 = 56
    // raindrops, and nine times the area gives 140 · 2.2 = 308. Clouds grow by the same upper
    // factor, 6 · 2.2 = 13.2 cut to 13, but a tiny layer still gets 4, more than 6 · 0.4 = 2.4.
    const QList<Case> cases = {
        {WeatherFx::rain, false, k720, 140},
        {WeatherFx::rain, true, k720, 40},
        {WeatherFx::rain, false, QSizeF(640, 360), 56},
        {WeatherFx::rain, true, QSizeF(640, 360), 16},
        {WeatherFx::clear, false, k720, 22},
        {WeatherFx::drizzle, false, k720, 90},
        {WeatherFx::drizzle, true, k720, 22},
        {WeatherFx::storm, false, k720, 190},
        {WeatherFx::storm, true, k720, 40},
        {WeatherFx::snow, false, k720, 95},
        {WeatherFx::wind, false, k720, 60},
        {WeatherFx::clouds, false, k720, 6},
        {WeatherFx::clouds, false, QSizeF(100, 100), 4},
        {WeatherFx::clouds, false, QSizeF(3840, 2160), 13},
        {WeatherFx::rain, false, QSizeF(3840, 2160), 308},
        {WeatherFx::fog, false, k720, 0},
        {WeatherFx::fog, true, k720, 0},
        {WeatherFx::clear, true, k720, 0},
        {WeatherFx::clouds, true, k720, 0},
        {WeatherFx::snow, true, k720, 0},
        {WeatherFx::wind, true, k720, 0},
    };
    for (const Case &c : cases) {
        WeatherEffectLayerState state = layer(c.kind, c.glass, c.size);
        run(state, 1);
        EXPECT_EQ(int(state.particles().size()), c.count) << int(c.kind) << " glass " << c.glass << " " << c.size.width();
        for (const WeatherParticle &p : state.particles()) {
            if (c.kind == WeatherFx::clouds) {
                EXPECT_TRUE(p.size >= 80 && p.size <= 220);
            }
        }
    }
}

TEST(WeatherEffectState, ALateFrameMovesAtMostFiftyMillisecondsAndTimeKeepsItsStep)
{
    WeatherEffectLayerState state = layer(WeatherFx::snow, false, k720);
    run(state, 1);
    EXPECT_DOUBLE_EQ(state.t(), 0.016);
    const std::vector<WeatherParticle> before = state.particles();
    // A gap of 200 ms: the clock takes all of it, while the flakes fall for 50 ms.
    state.tick(0.216);
    EXPECT_NEAR(state.t(), 0.216, 1e-12);
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const double dy = state.particles()[i].y - before[i].y;
        if (dy > 0) { // not wrapped to the top
            EXPECT_NEAR(dy, before[i].speed * 0.05, 1e-9);
            ++moved;
        }
    }
    // Of the 95 flakes at least 81 must have been compared, so a frame that wraps or freezes many
    // of them fails.
    EXPECT_GT(moved, 80);
}

TEST(WeatherEffectState, ANewKindResetsTheLayerAndAFlagDoesNot)
{
    WeatherEffectLayerState state = layer(WeatherFx::storm, false, k720);
    run(state, 200); // past the first strike
    ASSERT_FALSE(state.bolt().empty());
    state.setDay(false);
    state.setGlass(false);
    EXPECT_EQ(state.particles().size(), 190u);
    state.setKind(WeatherFx::storm);
    EXPECT_EQ(state.particles().size(), 190u);

    state.setKind(WeatherFx::rain);
    EXPECT_TRUE(state.particles().empty());
    EXPECT_EQ(state.flash(), 0);
    EXPECT_EQ(state.countdown(), 2.5);
    EXPECT_TRUE(state.bolt().empty());
    // The cleared layer refills on its next tick, with the count of the new kind rather than the
    // storm's 190.
    state.tick(10);
    EXPECT_EQ(state.particles().size(), 140u);

    state.setSize(QSizeF(640, 360));
    EXPECT_TRUE(state.particles().empty());
}

TEST(WeatherEffectState, TheFirstStrikeComesAfterTwoAndAHalfSecondsAndFades)
{
    WeatherEffectLayerState state = layer(WeatherFx::storm, false, QSizeF(1000, 600));
    // 10 ms frames (after the first one of 16 ms): the strike falls on the frame that
    // passes 2.5 seconds.
    double elapsed = 0.016;
    state.tick(elapsed);
    // With 10 ms frames the clock reads 0.016, 0.026 and so on to 2.496, where the loop ends
    // because 2.506 would pass 2.5.
    while (state.t() + 0.01 < 2.5 - 1e-9) {
        elapsed += 0.01;
        state.tick(elapsed);
        ASSERT_EQ(state.flash(), 0) << state.t();
    }
    elapsed += 0.01;
    state.tick(elapsed);
    // The flash starts at its full value on the strike frame itself, and by then the next wait has
    // been drawn, from 2.5 up to 7.5 seconds.
    EXPECT_EQ(state.flash(), 1);
    EXPECT_GE(state.countdown(), 2.5);
    EXPECT_LT(state.countdown(), 7.5);
    // The bolt runs from the top edge down to 0.7 · 600 = 420, and on a width of 1000 it starts in
    // the middle half, between 250 and 750.
    ASSERT_GE(state.bolt().size(), 9u);
    ASSERT_LE(state.bolt().size(), 13u);
    EXPECT_EQ(state.bolt().front().y(), 0);
    EXPECT_NEAR(state.bolt().back().y(), 0.7 * 600, 1e-9);
    EXPECT_GE(state.bolt().front().x(), 250);
    EXPECT_LE(state.bolt().front().x(), 750);
    // The flash fades by 3.2 a second: gone within 0.32 s.
    for (int i = 0; i < 32; ++i) {
        elapsed += 0.01;
        state.tick(elapsed);
    }
    EXPECT_EQ(state.flash(), 0);
}

TEST(WeatherEffectState, ALayerWithoutSizeNeitherSimulatesNorDraws)
{
    // QSizeF() is an invalid size, so tick() returns false and makes no particles, yet the clock
    // still advances to 0.032.
    WeatherEffectLayerState state = layer(WeatherFx::rain, false, QSizeF());
    EXPECT_FALSE(state.tick(0.016));
    EXPECT_FALSE(state.tick(0.032));
    EXPECT_TRUE(state.particles().empty());
    EXPECT_NEAR(state.t(), 0.032, 1e-12);
}

TEST(WeatherEffectState, EveryFrameFitsTheBuffersMadeForItsKind)
{
    for (int kind = 0; kind < kWeatherFxCount; ++kind)
        for (bool glass : {false, true})
            for (QSizeF size : {k720, QSizeF(640, 360), QSizeF(3840, 2160)}) {
                WeatherEffectLayerState state = layer(WeatherFx(kind), glass, size, 11);
                run(state, 1);
                // Capacity depends on the number of particles, which exist only after the first
                // tick. This one capacity must hold for day and night, as setDay() flips every 50
                // frames.
                const WeatherMesh::Cost capacity =
                        WeatherPainter::capacity(WeatherFx(kind), glass, int(state.particles().size()), size);
                // Indices are 16 bits wide, so they could not address a larger vertex count.
                ASSERT_LT(capacity.vertices, 65536);
                std::vector<WeatherMesh::Vertex> vertices(size_t(capacity.vertices));
                std::vector<quint16> indices(size_t(capacity.indices));
                double elapsed = 0.016;
                // 400 frames of 20 ms make 8 seconds, long enough for a storm to strike and fade
                // at least once.
                for (int frame = 0; frame < 400; ++frame) {
                    elapsed += 0.02;
                    state.tick(elapsed);
                    state.setDay(frame % 100 < 50);
                    WeatherMesh mesh(vertices.data(), capacity.vertices, indices.data(), capacity.indices);
                    WeatherPainter::paint(state, mesh);
                    ASSERT_EQ(mesh.overflows(), 0) << kind << " glass " << glass << " frame " << frame;
                    for (int i = 0; i < mesh.indexCount(); ++i)
                        ASSERT_LT(indices[size_t(i)], mesh.vertexCount());
                }
            }
}

// However many clouds overlap, each pixel of the layer is blended at most once: the
// triangles of a frame add up to no more than the layer's area.
TEST(WeatherEffectState, TheCloudsBlendEachPixelOnce)
{
    for (QSizeF size : {k720, QSizeF(640, 360), QSizeF(3840, 2160)}) {
        WeatherEffectLayerState state = layer(WeatherFx::clouds, false, size, 5);
        run(state, 1);
        const WeatherMesh::Cost capacity =
                WeatherPainter::capacity(WeatherFx::clouds, false, int(state.particles().size()), size);
        std::vector<WeatherMesh::Vertex> vertices(size_t(capacity.vertices));
        std::vector<quint16> indices(size_t(capacity.indices));
        WeatherMesh mesh(vertices.data(), capacity.vertices, indices.data(), capacity.indices);
        WeatherPainter::paint(state, mesh);
        ASSERT_EQ(mesh.overflows(), 0);
        ASSERT_GT(mesh.indexCount(), 0);
        double covered = 0;
        for (int i = 0; i + 2 < mesh.indexCount(); i += 3) {
            const WeatherMesh::Vertex &a = vertices[indices[size_t(i)]];
            const WeatherMesh::Vertex &b = vertices[indices[size_t(i + 1)]];
            const WeatherMesh::Vertex &c = vertices[indices[size_t(i + 2)]];
            // Half the cross product of two edges is the triangle's area, and abs drops the
            // winding. Overlapping triangles count twice, so stacked clouds can push the sum past
            // the layer's area.
            covered += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
        EXPECT_LE(covered, size.width() * size.height()) << size.width() << " x " << size.height();
    }
}

} // namespace
} // namespace tesk
