// The weather section in the real program (run under xvfb-run in a private keyring
// session): reached with the keys of the weather screenshot in docs/DEVELOPING.md over
// the radio fixture, its rainy sky moving, the sidebar's red mark, a held OK deleting one
// place without opening the search, and the search's keyboard 720 px wide.
#include "support/window/player_session.h"

#include "platform/json/json.h"
#include "support/loopback_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tesk::testing {
namespace {

#ifdef TESK_PLAYLIST_SEED

constexpr QRgb kRainTopLeft = 0xFF0C1726;
constexpr QRgb kRainBottomRight = 0xFF16283D;
constexpr QRgb kExtremeMark = 0xFFE53935;
constexpr QRgb kKeyboardPanel = 0xFF13151F;

QImage waitForSkyPicture(PlayerSession &session, const std::function<bool(const QImage &)> &ready, int timeoutMs = 15000)
{
    return session.waitForPicture(ready, timeoutMs);
}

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
    const auto median = [](std::vector<int> &v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return qRgb(median(r), median(g), median(b));
}

// The longest run of the keyboard panel's colour along one row.
int longestPanelRun(const QImage &image, int y)
{
    int best = 0;
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
        run = nearColour(image.pixel(x, y), kKeyboardPanel, 3) ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

int widestKeyboard(const QImage &image)
{
    int widest = 0;
    for (int y = 0; y < image.height(); y += 4)
        widest = std::max(widest, longestPanelRun(image, y));
    return widest;
}

// Rows of the places panel with one place left, in a 1280 x 720 window: the add button
// and the temperature units below it.
constexpr QRect kAddRow(830, 222, 390, 30);
constexpr QRect kUnitsRow(830, 274, 390, 28);

// The selected row's blue face, under the rain.
bool rowSelected(const QImage &image, const QRect &row)
{
    const QRect area(row.x() * image.width() / 1280, row.y() * image.height() / 720, row.width() * image.width() / 1280,
                     row.height() * image.height() / 720);
    return pixelShare(image, area, [](QRgb p) { return qBlue(p) - qRed(p) > 70; }) > 0.6;
}

int storedPlaceCount(const QString &preferencesFile)
{
    QFile file(preferencesFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const std::optional<Json> values = json::parse(file.readAll());
    if (!values || !values->contains("tesk_weather_locations_v1"))
        return -1;
    const std::optional<Json> places = json::parse(QByteArray::fromStdString((*values)["tesk_weather_locations_v1"]));
    return places && places->is_array() ? int(places->size()) : -1;
}

TEST(WeatherWindow, TheScreenshotsKeysShowARainySkyAndTheRemoteEditsThePlaces)
{
    LoopbackServer peers;
    peers.on("GET", QStringLiteral("/v1/forecast"),
             Reply::json(R"({"utc_offset_seconds":0,"current":{"temperature_2m":51.3,"apparent_temperature":47.8,)"
                         R"("weathercode":63,"windspeed_10m":14.2,"precipitation":0.21,"is_day":1,)"
                         R"("relative_humidity_2m":88}})"));
    QFile radio(QStringLiteral(TESK_TEST_FIXTURES "/radio/radio_stations.m3u8"));
    ASSERT_TRUE(radio.open(QIODevice::ReadOnly));
    peers.on("GET", QStringLiteral("/radio.m3u8"), Reply::text(radio.readAll()));

    PlayerSession session;
    QDir().mkpath(QFileInfo(session.preferencesFile()).path());
    QFile prefs(session.preferencesFile());
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    Json values = Json::object();
    for (const char *key : {"tesk.weather.forecast_base", "tesk.weather.geocoding_base", "tesk.weather.ip_location_base"})
        values[key] = json::str(peers.baseUrl());
    values["tesk_weather_locations_v1"] =
            R"([{"name":"Casa","region":"","country":"ES","latitude":40.42,"longitude":-3.7,"isAutoDetected":true},)"
            R"({"name":"Sevilla","region":"Andalucía","country":"ES","latitude":37.38,"longitude":-5.97,)"
            R"("isAutoDetected":false}])";
    prefs.write(json::dump(values));
    prefs.close();

    // The radio list as the default source, as the screenshot script stores it.
    QString seedErrors;
    ASSERT_EQ(session.runInHome(QStringLiteral(TESK_PLAYLIST_SEED),
                                {peers.url(QStringLiteral("/radio.m3u8")).toString(), QStringLiteral("radio_stations.m3u8")},
                                &seedErrors),
              0)
            << qPrintable(seedErrors);

    ASSERT_TRUE(session.startPastTerms()) << qPrintable(session.output());
    ASSERT_TRUE(session.waitForOutput(QStringLiteral("LazyIndex ready"), 60000));
    // Keys are given once the menu shows the list's sections. The profile greeting over
    // the shell takes no keys, and its dark veil fails the picture checks until it goes.
    // The menu first shows every section, then the loaded lists' own: home, live TV (the
    // free catalogue's channels), radio, weather.
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return session.output().count(QStringLiteral("[Tesk][Shell] sections shown:")) >= 2; }, 60000))
            << qPrintable(session.output());
    ASSERT_TRUE(session.sendKeys(
            {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));

    // The rainy day's gradient in the body's corners, under the streaks.
    // Once the body has the keys the sidebar narrows to its 52 px icon column; it
    // animates there, so a picture taken on the way still shows the sidebar at x 54.
    const auto collapsed = [](const QImage &p) {
        return nearColour(medianOf(p, QRect(54, 2, 40, 40)), kRainTopLeft, 4);
    };
    const auto rainy = [&](const QImage &p) {
        return nearColour(medianOf(p, QRect(p.width() - 41, p.height() - 41, 40, 40)), kRainBottomRight, 4)
               && qGray(medianOf(p, QRect(60, 560, 40, 40))) > 10 && collapsed(p);
    };
    const QImage shown = waitForSkyPicture(session, rainy, 20000);
    PlayerSession::save(shown, QStringLiteral("weather-section"));
    ASSERT_TRUE(rainy(shown)) << std::hex << medianOf(shown, QRect(shown.width() - 41, shown.height() - 41, 40, 40)) << " "
                              << medianOf(shown, QRect(54, 2, 40, 40));
    const QRect sky(shown.width() / 2 + 120, shown.height() - 260, 360, 220);
    EXPECT_TRUE(collapsed(shown)) << std::hex << medianOf(shown, QRect(54, 2, 40, 40));
    // The sky moves: a later picture differs there.
    const QImage later = waitForSkyPicture(session, [&](const QImage &p) { return p.copy(sky) != shown.copy(sky); }, 5000);
    EXPECT_NE(later.copy(sky), shown.copy(sky));
    // The sidebar marks the extreme warning (flash flood) in red, once the shell has the
    // place's warnings: they come apart from the section's forecast, a moment later.
    const auto redMark = [](const QImage &p) {
        return pixelShare(p, QRect(0, 0, 52, p.height()), [](QRgb q) { return nearColour(q, kExtremeMark, 30); });
    };
    const QImage warned = waitForSkyPicture(session, [&](const QImage &p) { return redMark(p) > 0.00005; });
    EXPECT_GT(redMark(warned), 0.00005); // a few pixels: the mark is a small dot

    // OK held on Sevilla (row 1) deletes it; its release opens nothing.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down")}));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Return")});
    const bool deleted = QTest::qWaitFor([&] { return storedPlaceCount(session.preferencesFile()) == 1; }, 10000);
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Return")});
    EXPECT_TRUE(deleted);
    EXPECT_EQ(storedPlaceCount(session.preferencesFile()), 1);
    // Keys are handled in order: Down and Up move the selection over the row below the
    // add button and back once the release is handled, and a search the release had
    // opened would have taken them.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down")}));
    EXPECT_TRUE(rowSelected(waitForSkyPicture(session, [](const QImage &p) { return rowSelected(p, kUnitsRow); }), kUnitsRow));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Up")}));
    const QImage afterDelete = waitForSkyPicture(session, [](const QImage &p) { return rowSelected(p, kAddRow); });
    EXPECT_TRUE(rowSelected(afterDelete, kAddRow));
    PlayerSession::save(afterDelete, QStringLiteral("weather-after-delete"));
    EXPECT_LT(widestKeyboard(afterDelete), 100);

    // The selection is on the add button now: OK opens the search and its keyboard.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Return")}));
    const QImage search = waitForSkyPicture(session, [](const QImage &p) { return widestKeyboard(p) > 600; });
    PlayerSession::save(search, QStringLiteral("weather-search"));
    EXPECT_NEAR(widestKeyboard(search), 720, 4);

    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0);
}
#else
TEST(WeatherWindow, TheScreenshotsKeysShowARainySkyAndTheRemoteEditsThePlaces)
{
    GTEST_SKIP() << "needs the playlist_seed tool to store the radio list (configure with TESK_BUILD_TOOLS=ON)";
}
#endif

} // namespace
} // namespace tesk::testing
