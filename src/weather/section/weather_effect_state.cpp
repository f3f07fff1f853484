/*
 * Simulates the particles and lightning of one weather layer, without drawing anything. Each tick
 * turns the caller's elapsed time into a step, fills the particle list if it is empty, and moves
 * each particle by the rules of the current kind; a storm also runs the countdown to its next
 * strike. Changing the kind or the size just empties the list, and the next tick with a non-empty
 * size fills it. All chance comes from one seeded generator, so the same seed and the same calls
 * give the same picture.
 */
#include "weather/section/weather_effect_state.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tesk {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Base values that makeParticle varies for each streak; speed is in pixels per second.
struct StreakShape {
    double length;
    double speed;
    double width;
};

StreakShape streakOf(WeatherFx kind)
{
    switch (kind) {
    case WeatherFx::drizzle:
        return {9, 520, 1.1};
    case WeatherFx::storm:
        return {22, 1150, 1.9};
    default:
        return {18, 900, 1.6};
    }
}

} // namespace

WeatherEffectLayerState::WeatherEffectLayerState(quint64 seed) : m_random(seed)
{
    // Enough for the largest counts: a storm has at most 190 * 2.2 = 418 particles and a bolt at
    // most 13 points, so neither list grows while animating.
    m_particles.reserve(512);
    m_bolt.reserve(16);
}

WeatherEffectLayerState::WeatherEffectLayerState() : WeatherEffectLayerState(QRandomGenerator::global()->generate64())
{
}

// Each call moves m_random on, so adding, removing or reordering draws changes everything a given
// seed produces afterwards.
double WeatherEffectLayerState::random()
{
    // SplitMix64: a fresh uniform number in [0, 1) per draw.
    quint64 z = (m_random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fill a double's precision exactly, and the largest result stays below 1.
    return double(z >> 11) * 0x1.0p-53;
}

void WeatherEffectLayerState::setKind(WeatherFx kind)
{
    // Setting the same kind again must not restart the animation.
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_particles.clear();
    m_flash = 0;
    // A new storm waits the full first delay and not what an earlier one had left.
    m_countdown = kFirstStrikeSeconds;
    m_bolt.clear();
}

void WeatherEffectLayerState::setSize(const QSizeF &size)
{
    if (size == m_size)
        return;
    m_size = size;
    m_particles.clear();
}

// An area of kBaseArea gives 1. The limits keep small layers from looking bare and large ones from
// costing too much: rain's 140 streaks range from 56 to 308.
double WeatherEffectLayerState::scaleFor(const QSizeF &size)
{
    return std::clamp(size.width() * size.height() / kBaseArea, 0.4, 2.2);
}

int WeatherEffectLayerState::particleCount(WeatherFx kind, bool glass, const QSizeF &size)
{
    if (size.isEmpty())
        return 0;
    const double s = scaleFor(size);
    const auto count = [s](double base) { return int(std::lround(base * s)); };
    if (glass) {
        switch (kind) {
        case WeatherFx::drizzle:
            return count(22);
        case WeatherFx::rain:
        case WeatherFx::storm:
            return count(40);
        default:
            return 0;
        }
    }
    switch (kind) {
    case WeatherFx::clear:
        return count(22);
    case WeatherFx::clouds:
        // At the smallest scale 6 * 0.4 rounds to 2, which is raised to 4; at the largest it is
        // 13.
        return std::clamp(count(6), 4, 14);
    case WeatherFx::fog:
        return 0;
    case WeatherFx::drizzle:
        return count(90);
    case WeatherFx::rain:
        return count(140);
    case WeatherFx::snow:
        return count(95);
    case WeatherFx::storm:
        return count(190);
    case WeatherFx::wind:
        return count(60);
    }
    return 0;
}

bool WeatherEffectLayerState::tick(double elapsedSeconds)
{
    // A last time of 0 stands for "no step yet", so the first tick takes a fixed step however
    // large the caller's clock already is.
    const double dt = m_lastElapsed == 0 ? kFirstStepSeconds : elapsedSeconds - m_lastElapsed;
    m_lastElapsed = elapsedSeconds;
    m_t += dt;
    // The time is recorded before this return, so a layer that gets its size late does not start
    // with a jump.
    if (m_size.isEmpty())
        return false;
    // Movement is limited to kMaxStepSeconds after a long pause, and a clock that runs backwards
    // moves nothing. m_t above takes the unlimited step, so the sway may skip ahead.
    update(std::clamp(dt, 0.0, kMaxStepSeconds));
    return true;
}

// The meaning of aux depends on the kind: sideways sway speed for clear and snow, streak width for
// the rain kinds, and on glass 1 for a drop that slides.
WeatherParticle WeatherEffectLayerState::makeParticle()
{
    const double w = m_size.width();
    const double h = m_size.height();
    WeatherParticle p;
    if (m_glass) {
        // About 22 drops in 100 slide; the others get speed 0 and stay where they are made.
        const bool sliding = random() < 0.22;
        p.x = random() * w;
        p.y = random() * h;
        p.speed = sliding ? 40 + 90 * random() : 0;
        p.size = 2 + 5 * random();
        p.aux = sliding ? 1 : 0;
        p.opacity = 0.10 + 0.18 * random();
        return p;
    }
    p.x = random() * w;
    p.y = random() * h;
    switch (m_kind) {
    case WeatherFx::clear:
        p.speed = 8 + 18 * random();
        p.size = 1 + 2.2 * random();
        p.phase = kTwoPi * random();
        p.aux = 10 + 20 * random();
        p.opacity = 0.10 + 0.22 * random();
        break;
    case WeatherFx::clouds:
        // Replaces the height drawn above to keep clouds high: in a layer 1000 high, between 20
        // and 470.
        p.y = 20 + random() * 0.45 * h;
        p.speed = 6 + 14 * random();
        p.size = 80 + 140 * random();
        p.opacity = 0.05 + 0.08 * random();
        break;
    case WeatherFx::drizzle:
    case WeatherFx::rain:
    case WeatherFx::storm: {
        const StreakShape shape = streakOf(m_kind);
        // Varies the base speed by a quarter either way, so rain falls at 675 to 1125 pixels per
        // second.
        p.speed = shape.speed * (0.75 + 0.5 * random());
        p.size = shape.length * (0.7 + 0.6 * random());
        p.aux = shape.width;
        p.opacity = 0.25 + 0.35 * random();
        break;
    }
    case WeatherFx::snow:
        p.speed = 30 + 55 * random();
        p.size = 1.5 + 3.5 * random();
        p.phase = kTwoPi * random();
        p.aux = 8 + 22 * random();
        p.opacity = 0.45 + 0.5 * random();
        break;
    case WeatherFx::wind:
        p.speed = 30 + 60 * random();
        p.size = 24 + 46 * random();
        p.aux = 1 + 1.4 * random();
        p.opacity = 0.06 + 0.12 * random();
        break;
    case WeatherFx::fog:
        break;
    }
    return p;
}

void WeatherEffectLayerState::ensureSeeded()
{
    // Fog has a count of 0, so its list stays empty and this runs through on each tick without
    // effect.
    if (!m_particles.empty() || m_size.isEmpty())
        return;
    const int count = particleCount(m_kind, m_glass, m_size);
    for (int i = 0; i < count; ++i)
        m_particles.push_back(makeParticle());
}

// Particles are reused, not created: one that leaves the area re-enters at the opposite side, so
// the count holds until the kind or size changes.
void WeatherEffectLayerState::update(double dt)
{
    ensureSeeded();
    const double w = m_size.width();
    const double h = m_size.height();
    if (m_glass) {
        for (WeatherParticle &p : m_particles) {
            if (p.aux != 1)
                continue;
            p.y += p.speed * dt;
            if (p.y > h + 10) {
                p.y = -10;
                p.x = random() * w;
            }
        }
        return;
    }
    switch (m_kind) {
    case WeatherFx::clear:
        for (WeatherParticle &p : m_particles) {
            p.y -= p.speed * dt;
            // The sine swings the sideways speed between -aux and +aux; the random phase keeps
            // particles from swaying in step.
            p.x += std::sin(0.5 * m_t + p.phase) * p.aux * dt;
            if (p.y < -4) {
                p.y = h + 4;
                p.x = random() * w;
            }
        }
        break;
    case WeatherFx::clouds:
        for (WeatherParticle &p : m_particles) {
            p.x += p.speed * dt;
            // Waits until the cloud's left edge has passed the right side, then puts it back fully
            // outside the left, at the same height.
            if (p.x - p.size > w)
                p.x = -p.size;
        }
        break;
    case WeatherFx::fog:
        break;
    case WeatherFx::drizzle:
    case WeatherFx::rain:
    case WeatherFx::storm: {
        const double drift = m_kind == WeatherFx::storm ? 120 : 60;
        for (WeatherParticle &p : m_particles) {
            p.y += p.speed * dt;
            p.x += drift * dt;
            if (p.y > h + p.size) {
                p.y = -p.size;
                p.x = random() * w;
            }
            // The drift can carry a streak out sideways before it reaches the bottom, so this edge
            // wraps separately and keeps its height.
            if (p.x > w + 20)
                p.x = -20;
        }
        if (m_kind == WeatherFx::storm)
            updateLightning(dt);
        break;
    }
    case WeatherFx::snow:
        for (WeatherParticle &p : m_particles) {
            p.y += p.speed * dt;
            p.x += std::sin(0.8 * m_t + p.phase) * p.aux * dt;
            if (p.y > h + p.size) {
                p.y = -p.size;
                p.x = random() * w;
            }
        }
        break;
    case WeatherFx::wind:
        for (WeatherParticle &p : m_particles) {
            // The shared 260 makes all streaks move as one wind, at 290 to 350 pixels per second,
            // while they sink at 7.5 to 22.5.
            p.x += (p.speed + 260) * dt;
            p.y += 0.25 * p.speed * dt;
            if (p.x > w + p.size) {
                p.x = -p.size;
                p.y = random() * h;
            }
        }
        break;
    }
}

void WeatherEffectLayerState::updateLightning(double dt)
{
    m_countdown -= dt;
    if (m_countdown > 0) {
        // The flash fades from 1 to 0 in about 0.31 seconds, well within the shortest wait of 2.5
        // seconds between strikes.
        m_flash = std::max(m_flash - 3.2 * dt, 0.0);
        return;
    }
    m_flash = 1;
    m_countdown = 2.5 + 5 * random();
    // The bolt's points stay in m_bolt after the flash has faded, until the next strike or a
    // change of kind.
    generateBolt();
}

void WeatherEffectLayerState::generateBolt()
{
    const double w = m_size.width();
    const double h = m_size.height();
    // Gives 8 to 12 segments. The bolt starts in the middle half of the width and ends at 70% of
    // the height: with 10 segments and a height of 1000, each drops 70 pixels and shifts up to 35
    // sideways.
    const int n = 8 + int(random() * 5);
    double x = w * (0.25 + 0.5 * random());
    double y = 0;
    m_bolt.clear();
    // Runs to n inclusive, because n segments need n + 1 points.
    for (int i = 0; i <= n; ++i) {
        m_bolt.emplace_back(x, y);
        y += 0.7 * h / n;
        x += (random() - 0.5) * 70;
    }
}

} // namespace tesk
