#pragma once

#include "weather/section/weather_fx.h"

#include <QPointF>
#include <QSizeF>

#include <vector>

namespace tesk {

// One simulated particle. Per kind: a mote, cloud, streak, flake, wind streak or glass
// drop. `aux` is the stroke width of streaks, the sway of flakes and motes, and 1 for
// a sliding glass drop.
struct WeatherParticle {
    double x = 0;
    double y = 0;
    double speed = 0;
    double size = 0;
    double phase = 0;
    double aux = 0;
    double opacity = 0;
};

// The simulation of one effect layer (the sky behind the dashboard, or the drops on
// the glass in front of it): its particles, running time and lightning. Plain C++,
// stepped once per displayed frame; its random draws come from its own generator,
// which a test or benchmark can seed.
class WeatherEffectLayerState {
public:
    static constexpr double kFirstStepSeconds = 0.016;
    static constexpr double kMaxStepSeconds = 0.05;
    static constexpr double kFirstStrikeSeconds = 2.5;
    static constexpr double kBaseArea = 1280.0 * 720.0;

    explicit WeatherEffectLayerState(quint64 seed);
    WeatherEffectLayerState();

    // A new kind drops the particles (made again at the next step) and the lightning.
    void setKind(WeatherFx kind);
    // The glass and day flags keep the particles.
    void setGlass(bool glass) { m_glass = glass; }
    void setDay(bool day) { m_day = day; }
    // A new size drops the particles, which the next step makes for it.
    void setSize(const QSizeF &size);

    // One displayed frame, `elapsedSeconds` after the layer started. Returns whether the
    // layer has something to show (false while it has no size).
    bool tick(double elapsedSeconds);

    WeatherFx kind() const { return m_kind; }
    bool glass() const { return m_glass; }
    bool day() const { return m_day; }
    QSizeF size() const { return m_size; }
    double t() const { return m_t; }
    double flash() const { return m_flash; }
    double countdown() const { return m_countdown; }
    const std::vector<QPointF> &bolt() const { return m_bolt; }
    const std::vector<WeatherParticle> &particles() const { return m_particles; }

    // How many particles a layer of this kind, mode and size holds.
    static int particleCount(WeatherFx kind, bool glass, const QSizeF &size);
    // Particle counts follow the area: 0.4 to 2.2 times those of 1280 × 720.
    static double scaleFor(const QSizeF &size);

private:
    double random();
    void update(double dt);
    void ensureSeeded();
    void updateLightning(double dt);
    void generateBolt();
    WeatherParticle makeParticle();

    quint64 m_random;
    WeatherFx m_kind = WeatherFx::clear;
    bool m_glass = false;
    bool m_day = true;
    double m_lastElapsed = 0;
    double m_t = 0;
    QSizeF m_size;
    std::vector<WeatherParticle> m_particles;
    double m_flash = 0;
    double m_countdown = kFirstStrikeSeconds;
    std::vector<QPointF> m_bolt;
};

} // namespace tesk
