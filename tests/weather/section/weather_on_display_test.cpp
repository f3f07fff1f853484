// The weather effects and body in a real window drawn with OpenGL (Xvfb): pixels of the
// sun and the moon, a lightning strike, the buffers kept across frames, and the body's
// texts as the window shows them.
#include "platform/i18n/app_strings.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/view_url.h"
#include "weather/section/weather_effect_layer.h"
#include "weather/weather_state.h"
#include "../weather_test_support.h"
#include "support/needs_display.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Weather();

namespace tesk::testing {
namespace {

// Source-over blending of `colour` at `alpha` onto `below`, by hand.
QRgb over(QRgb below, QRgb colour, double alpha)
{
    // Each channel is rounded on its own: sky red 18 under 255 at 0.55 gives 255 · 0.55 + 18 ·
    // 0.45 = 148.35, so 148. The alpha bytes of both colours are ignored and the result is opaque.
    const auto mix = [alpha](int b, int c) { return int(std::lround(c * alpha + b * (1 - alpha))); };
    return qRgb(mix(qRed(below), qRed(colour)), mix(qGreen(below), qGreen(colour)), mix(qBlue(below), qBlue(colour)));
}

bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The median colour of a patch: sparse particles over it do not move it.
QRgb medianOf(const QImage &image, const QRect &patch)
{
    std::vector<int> r, g, b;
    for (int y = patch.top(); y <= patch.bottom(); ++y)
        for (int x = patch.left(); x <= patch.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r.push_back(qRed(p));
            g.push_back(qGreen(p));
            b.push_back(qBlue(p));
        }
    // nth_element puts the middle value in place without fully sorting the rest; an even count
    // takes the upper of the two. Each channel has its own median, so the result may be a colour
    // no single pixel has. The patch must not be empty.
    const auto median = [](std::vector<int> &v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return qRgb(median(r), median(g), median(b));
}

double brightness(const QImage &image)
{
    // Mean grey level, 0 to 255, from every fourth pixel each way: 160 · 90 = 14400 samples at 640
    // × 360. The divisor matches the number of samples when both sides are multiples of four.
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((image.height() / 4) * (image.width() / 4));
}

class WeatherOnDisplay : public ::testing::Test {
protected:
    // Must equal the Rectangle's colour in showLayer(), since the expected pixels are blended from
    // it.
    static constexpr QRgb kSky = 0xFF12243F;

    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        // Holding the registration functions' addresses gives the linker a reference to them, so
        // the modules' QML types stay in the test binary when they come from static libraries;
        // volatile stops the compiler from dropping the unused locals.
        [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
        [[maybe_unused]] volatile auto keepWeather = &qml_register_types_Tesk_Weather;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // A 640 × 360 window: the sky colour under one self-stepped effect layer.
    WeatherEffectLayer *showLayer(int kind, bool day, quint64 seed)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tesk.Weather\n"
                          "Item {\n"
                          "  anchors.fill: parent\n"
                          "  Rectangle { anchors.fill: parent; color: '#12243F' }\n"
                          "  WeatherEffectLayer { objectName: 'layer'; anchors.fill: parent }\n"
                          "}\n",
                          QUrl());
        // The layer found below belongs to root, so each call deletes the layer of the call
        // before, and pointers to it must not be kept.
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        window.resize(640, 360);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(640, 360));
        auto *layer = root->findChild<WeatherEffectLayer *>(QStringLiteral("layer"));
        // With self-stepping off, time moves through the test's own step() calls, so a grabbed
        // frame shows a known moment.
        layer->setSelfStepping(false);
        layer->setKindNumber(kind);
        layer->setDay(day);
        layer->seed(seed);
        if (!window.isExposed()) {
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        return layer;
    }

    QImage frame() { return window.grabWindow(); }

    QQmlEngine engine;
    QQuickWindow window;
    // Declared last so that it is destroyed first, before the window that shows the item and the
    // engine that made it.
    std::unique_ptr<QQuickItem> root;
};

TEST_F(WeatherOnDisplay, TheSunDiscIsItsColourOverTheGlowOverTheSky)
{
    // A seed whose motes keep clear of the sun's centre.
    const QPointF centre(640 - 70, 70);
    WeatherEffectLayer *layer = nullptr;
    for (quint64 seed = 1; seed < 200; ++seed) {
        layer = showLayer(0, true, seed);
        ASSERT_NE(layer, nullptr);
        // Particles exist only after a step, so their places can be tested from here on. The loop
        // stops at the first seed with none within 8 pixels of the centre.
        layer->step(0.016);
        bool clear = true;
        for (const WeatherParticle &p : layer->state().particles())
            clear = clear && std::hypot(p.x - centre.x(), p.y - centre.y()) > 8;
        if (clear)
            break;
    }
    const QImage image = frame();
    // The inner call puts the glow on the sky, the outer one the disc on that result. For red, 18
    // becomes 148 and then 255 · 0.95 + 148 · 0.05 = 249.65, so 250.
    const QRgb expected = over(over(kSky, 0xFFFFD56B, 0.55), 0xFFFFCB5C, 0.95);
    const QRgb pixel = image.pixel(int(centre.x()), int(centre.y()));
    EXPECT_TRUE(near(pixel, expected)) << std::hex << pixel << " expected " << expected;
    // Far from the sun the sky shows as it is.
    EXPECT_TRUE(near(image.pixel(20, 340), kSky, 2)) << std::hex << image.pixel(20, 340);
}

TEST_F(WeatherOnDisplay, TheMoonsBiteShowsTheSky)
{
    const QPointF centre(640 - 70, 70);
    WeatherEffectLayer *layer = nullptr;
    for (quint64 seed = 1; seed < 200; ++seed) {
        layer = showLayer(0, false, seed);
        layer->step(0.016);
        // The 60 pixel margin covers both probes below, which lie about 14 and 29 pixels from the
        // centre.
        bool clear = true;
        for (const WeatherParticle &p : layer->state().particles())
            clear = clear && std::hypot(p.x - centre.x(), p.y - centre.y()) > 60;
        if (clear)
            break;
    }
    const QImage image = frame();
    const QRgb bite = image.pixel(int(centre.x()) - 12, int(centre.y()) + 8);
    const QRgb body = image.pixel(int(centre.x()) + 28, int(centre.y()) - 6);
    // The crescent is the moon's colour; the bite is the sky under a faint glow.
    EXPECT_TRUE(near(body, over(over(kSky, 0xFFCBE3FF, 0.30), 0xFFE2EDFF, 0.95), 12)) << std::hex << body;
    // The limits leave room on both sides: the full 0.30 glow on the sky is about grey 91, and the
    // moon's colour over it about 229.
    EXPECT_LT(qGray(bite), 110) << std::hex << bite;
    EXPECT_GT(qGray(body), 200) << std::hex << body;
}

TEST_F(WeatherOnDisplay, AStrikeBrightensTheFrameAndTheBuffersStay)
{
    WeatherEffectLayer *layer = showLayer(6, true, 3);
    ASSERT_NE(layer, nullptr);
    double elapsed = 0.016;
    layer->step(elapsed);
    // Stops short of the first strike at 2.5 seconds: 60 steps of 0.04 after 0.016 make 2.416, so
    // the reference frame has no flash.
    while (layer->state().t() < 2.4) {
        elapsed += 0.04;
        layer->step(elapsed);
    }
    const double before = brightness(frame());
    const int allocations = layer->bufferAllocations();
    EXPECT_EQ(allocations, 1);
    // The flash is at 1 on the frame of the strike and fades from the next, so the loop ends on
    // the brightest frame.
    while (layer->state().flash() < 1) {
        elapsed += 0.04;
        layer->step(elapsed);
    }
    const double during = brightness(frame());
    EXPECT_GT(during, before + 20) << before << " " << during;
    // Ten frames of 40 ms last 0.4 seconds, more than the fade, so the same buffers must serve the
    // lit and the faded sky.
    for (int i = 0; i < 10; ++i) {
        elapsed += 0.04;
        layer->step(elapsed);
        (void)frame();
    }
    EXPECT_EQ(layer->bufferAllocations(), allocations);
    // A change of kind makes buffers for the new kind once.
    layer->setKindNumber(4);
    // Two frames follow the change: the first may make buffers, the second must reuse them, so the
    // count rises by exactly one.
    layer->step(elapsed += 0.04);
    (void)frame();
    layer->step(elapsed += 0.04);
    (void)frame();
    EXPECT_EQ(layer->bufferAllocations(), allocations + 1);
}

// Every cloud is three white circles at its opacity, each blurred with a normal blur of
// sigma 30, over the sky: blended one over another, the sky shows through the product of
// (1 − opacity·Φ((radius − distance) / 30)) over the circles.
TEST_F(WeatherOnDisplay, TheCloudsAreBlurredWhiteCirclesOverTheSky)
{
    WeatherEffectLayer *layer = showLayer(1, true, 9);
    ASSERT_NE(layer, nullptr);
    layer->step(0.016);
    const QImage image = frame();
    if (qEnvironmentVariableIsSet("TESK_SHOTS"))
        image.save(qEnvironmentVariable("TESK_SHOTS") + QStringLiteral("/weather_clouds.png"));
    struct Circle {
        double x, y, radius, opacity;
    };
    std::vector<Circle> circles;
    for (const WeatherParticle &p : layer->state().particles()) {
        // Offsets and radii scale with the particle: one of size 100 at (200, 100) gives radius
        // 100 there, radius 70 at (270, 118) and radius 60 at (130, 120).
        circles.push_back({p.x, p.y, p.size, p.opacity});
        circles.push_back({p.x + 0.7 * p.size, p.y + 0.18 * p.size, 0.7 * p.size, p.opacity});
        circles.push_back({p.x - 0.7 * p.size, p.y + 0.2 * p.size, 0.6 * p.size, p.opacity});
    }
    ASSERT_EQ(circles.size(), 12u); // four clouds at 640 × 360
    int worst = 0;
    QPoint worstAt;
    double brightest = 0;
    for (int y = 2; y < 360; y += 7)
        for (int x = 2; x < 640; x += 7) {
            double clear = 1;
            for (const Circle &c : circles) {
                // The half moves the sample to the pixel's centre. On a circle's edge Φ is 0.5, so
                // an opacity of 0.2 leaves 0.9 of the sky; 30 pixels further in Φ is about 0.84
                // and leaves 0.83.
                const double d = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y);
                clear *= 1 - c.opacity * 0.5 * std::erfc(-(c.radius - d) / 30 / std::sqrt(2.0));
            }
            brightest = std::max(brightest, 1 - clear);
            const QRgb expected = over(kSky, 0xFFFFFFFF, 1 - clear);
            const QRgb pixel = image.pixel(x, y);
            const int off = std::max({std::abs(qRed(pixel) - qRed(expected)), std::abs(qGreen(pixel) - qGreen(expected)),
                                      std::abs(qBlue(pixel) - qBlue(expected))});
            if (off > worst) {
                worst = off;
                worstAt = QPoint(x, y);
            }
        }
    // Guards against a scene with hardly any cloud, where bare sky would match the formula.
    EXPECT_GT(brightest, 0.1);
    RecordProperty("worst_levels_off", worst);
    EXPECT_LE(worst, 4) << "at " << worstAt.x() << ", " << worstAt.y();
}

TEST_F(WeatherOnDisplay, TheBodyShowsTheActivePlacesTextsAsPlainText)
{
    ScopedWeatherZone zone;
    ScopedPreferences prefs;
    LoopbackServer server;
    server.on("GET", QStringLiteral("/v1/forecast"), jsonReply(forecastAnswer({.tempF = 20, .code = 63})));
    // Preferences are filled before init(), and all three base addresses point at the loopback
    // server, so lookups stay inside the test.
    prefs->setInt(TermsService::kAcceptedVersionKey, 1);
    for (const QString &key : {WeatherEndpoints::kForecastBaseKey, WeatherEndpoints::kGeocodingBaseKey,
                               WeatherEndpoints::kIpLocationBaseKey})
        prefs->setString(key, server.baseUrl());
    const QString marked = QStringLiteral("<b>Bilbao</b>");
    // The name goes into the JSON unescaped, which works because it holds no quote or backslash.
    prefs->setString(WeatherState::kLocationsKey,
                     QStringLiteral(R"([{"name":"%1","region":"","country":"ES","latitude":43.26,"longitude":-2.93,)"
                                    R"("isAutoDetected":false}])")
                             .arg(marked));
    const QString previousLocale = AppStrings::currentLocale();
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    WeatherState &provider = WeatherState::instance();
    testing::waitFor(provider.init());
    ASSERT_TRUE(provider.currentWeather().has_value());

    TvNavController nav(1, 2, [](int i) { return i == 1 ? ContentType::weather : ContentType::home; });
    nav.configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav.goToSectionBody(1, 0);
    QQmlComponent component(&engine, viewUrl(u"Tesk.Weather", u"WeatherBody"));
    // beginCreate() builds the item but holds back completion, so nav is set before the body's
    // completion handlers run; completeCreate() must follow. The body is declared after nav and is
    // thus destroyed before it.
    std::unique_ptr<QQuickItem> body(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
    ASSERT_TRUE(body) << component.errorString().toStdString();
    body->setProperty("nav", QVariant::fromValue(&nav));
    component.completeCreate();
    window.resize(1280, 720);
    body->setParentItem(window.contentItem());
    body->setSize(QSizeF(1280, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = frame();

    const auto textOf = [&body](const char *name) {
        auto *item = body->findChild<QQuickItem *>(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(textOf("weatherPlaceName"), marked);
    EXPECT_EQ(textOf("weatherTemperature"), QStringLiteral("20°F"));
    EXPECT_EQ(textOf("weatherPlacesHeader"), QStringLiteral("Mis ubicaciones (1/5)"));
    for (QQuickItem *item : body->findChildren<QQuickItem *>()) {
        if (item->inherits("QQuickText") && item->property("text").toString().contains(marked)) {
            EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText));
        }
    }
    // Rain at day: the gradient's top-left corner, under the streaks.
    const QRgb corner = medianOf(image, QRect(0, 0, 40, 40));
    EXPECT_TRUE(near(corner, 0xFF0C1726, 6)) << std::hex << corner;
    auto *sky = body->findChild<WeatherEffectLayer *>(QStringLiteral("weatherSky"));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->kindNumber(), 4);
    // This layer was not told to stop self-stepping and the test calls no step() on it, so the
    // count rises only if the layer drives itself.
    ASSERT_TRUE(pumpUntil([sky] { return sky->framesStepped() > 3; }));
    AppStrings::setCurrentLocale(previousLocale);
}

} // namespace
} // namespace tesk::testing
