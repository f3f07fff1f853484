/*
 * Drives WeatherService against a loopback server with canned answers and compares both what it
 * asks and what it makes of the reply. A test registers a reply for a path, runs the service's
 * coroutine to its end through wait(), then reads the optional or list that comes back; a failed
 * request shows as an empty one. Base addresses come from preferences, which is how a test moves
 * the service to another server or back to the built-in hosts. Time limits are measured on the
 * fixture's clock, which moves when a test advances it.
 */
#include "weather/weather_service.h"
#include "support/test_certificates.h"
#include "weather_test_support.h"

#include <QTcpServer>

namespace tesk::testing {
namespace {

using namespace std::chrono_literals;

// The latitude is a whole number on purpose of the query check: it has to go out as "40.0", not
// "40".
const WeatherLocation kMadrid{QStringLiteral("Madrid"), QStringLiteral("Madrid"), QStringLiteral("ES"), 40.0, -3.7, false};

class WeatherServiceTest : public WeatherTest {
protected:
    std::optional<WeatherData> fetch(const WeatherLocation &place = kMadrid)
    {
        return wait(WeatherService::instance().fetchCurrent(place));
    }
    // A forecast answer with `current` replaced by `current` and the rest as given.
    std::optional<WeatherData> fetchAnswer(const Json &answer)
    {
        // A later registration for the same path takes over from the earlier one, so a test can
        // call this again with an edited answer.
        server.on("GET", QStringLiteral("/v1/forecast"), jsonReply(answer));
        return fetch();
    }
};

TEST_F(WeatherServiceTest, ForecastAndIpRequestsAskExactlyWhatTheServicesExpect)
{
    server.on("GET", QStringLiteral("/v1/forecast"), jsonReply(forecastAnswer({})));
    ASSERT_TRUE(fetch().has_value());
    // value(0) gives an empty record when nothing was asked, so a missing request fails the
    // comparisons below instead of indexing past the end.
    const RecordedRequest forecast = server.requestsTo(QStringLiteral("/v1/forecast")).value(0);
    // Compared as raw text, which fixes the order of the parameters and the commas left unescaped,
    // not just their values.
    EXPECT_EQ(forecast.rawQuery,
              "latitude=40.0&longitude=-3.7"
              "&current=temperature_2m,apparent_temperature,weathercode,windspeed_10m,precipitation,is_day,"
              "relative_humidity_2m"
              "&hourly=temperature_2m,weathercode,precipitation_probability"
              "&daily=temperature_2m_max,temperature_2m_min,weathercode,precipitation_probability_max"
              "&temperature_unit=fahrenheit&windspeed_unit=mph&precipitation_unit=inch&timezone=auto");
    EXPECT_EQ(forecast.header("Accept"), "application/json");
    EXPECT_FALSE(forecast.hasHeader("Cookie"));

    server.on("GET", QStringLiteral("/json/"),
              Reply::json(R"({"lat":40.4,"lon":-3.68,"city":"Madrid","regionName":"Madrid","countryCode":"ES"})"));
    const std::optional<WeatherLocation> place = wait(WeatherService::instance().detectLocationByIp());
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(place->isAutoDetected);
    // The region is shown even when it repeats the city's name.
    EXPECT_EQ(place->displayName(), QStringLiteral("Madrid, Madrid · ES"));
    const RecordedRequest ip = server.requestsTo(QStringLiteral("/json/")).value(0);
    EXPECT_EQ(ip.rawQuery, "fields=lat,lon,city,regionName,countryCode");
    EXPECT_FALSE(ip.hasHeader("Authorization"));
    EXPECT_FALSE(ip.hasHeader("Cookie"));
}

TEST_F(WeatherServiceTest, TheBuiltInIpLookupIsPlainHttpAndTheForecastsHttps)
{
    // Without the stored overrides the URLs fall back to the built-in hosts. This test builds the
    // addresses and reads their scheme; it sends no request.
    prefs->remove(WeatherEndpoints::kForecastBaseKey);
    prefs->remove(WeatherEndpoints::kIpLocationBaseKey);
    EXPECT_TRUE(WeatherService::ipLocationUrl().startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(WeatherService::forecastUrl(kMadrid).startsWith(QStringLiteral("https://")));
    // An override must be a web address; anything else leaves the built-in host.
    prefs->setString(WeatherEndpoints::kForecastBaseKey, QStringLiteral("file:///etc"));
    EXPECT_TRUE(WeatherService::forecastUrl(kMadrid).startsWith(QStringLiteral("https://")));
}

TEST_F(WeatherServiceTest, EveryKindOfFailedAnswerGivesNoForecast)
{
    struct Case {
        const char *what;
        Reply reply;
    };
    // The rows are built to fail for one reason each. The byte 0xC3 opens a two-byte UTF-8
    // sequence that the closing quote breaks, inside otherwise well-formed JSON. The 500 row
    // carries a body that is accepted at status 200, so the status alone must refuse it.
    const QList<Case> cases = {
        {"301 without Location", Reply::statusOnly(301)},
        {"204", Reply::statusOnly(204)},
        {"HTML at 200", Reply::withBody("<html><body>Bad gateway</body></html>", "text/html")},
        {"bad UTF-8", Reply::json(QByteArray(R"({"current":{"temperature_2m":50},"x":")") + char(0xC3) + "\"}")},
        {"an array", Reply::json("[1,2,3]")},
        {"500 with JSON", Reply::json(json::dump(forecastAnswer({})), 500)},
    };
    for (const Case &c : cases) {
        server.on("GET", QStringLiteral("/v1/forecast"), c.reply);
        EXPECT_FALSE(fetch().has_value()) << c.what;
    }
}

TEST_F(WeatherServiceTest, AHeadOrBodyHeldTwelveSecondsGivesNoForecast)
{
    const QByteArray body = json::dump(forecastAnswer({}));
    // Waits until the next timer on the clock is due at exactly this moment. The network moves in
    // real time while the clock stands still, so advancing before the stage's timer is set would
    // start its 12 s from a later point and spoil the checks below.
    const auto dueAt = [this](qint64 due) {
        return pumpUntil([&] { return clock->nextDueMs() && *clock->nextDueMs() == due; }, 10'000);
    };
    // The request goes out 3 s into the connect stage; the head then has 12 s of its own.
    {
        server.on("GET", QStringLiteral("/v1/forecast"), Reply::json(body).delayed(1h));
        // The head's limit counts from the moment the request is out: 3,000 ms of connecting plus
        // 12,000 ms gives start + 15,000. A single limit for the whole exchange would be due at
        // another time.
        const qint64 start = clock->monotonicMs();
        QCoro::Task<std::optional<WeatherData>> task = WeatherService::instance().fetchCurrent(kMadrid);
        clock->advance(3'000);
        ASSERT_TRUE(server.waitForRequests(1));
        ASSERT_TRUE(dueAt(start + 15'000)) << "the head's time never started";
        // One millisecond short of the limit the task must still be waiting; the next one ends it.
        // Together the two steps pin the limit to the millisecond.
        clock->advance(11'999);
        EXPECT_FALSE(task.isReady());
        clock->advance(1);
        EXPECT_FALSE(wait(std::move(task)).has_value());
    }
    // The head comes 9 s in; the body then has 12 s of its own, and stalls.
    {
        LoopbackServer slowBody;
        // The 400 ms pass in real time on the server, which leaves room to move the clock on by 9
        // s before the head arrives.
        slowBody.on("GET", QStringLiteral("/v1/forecast"), Reply::json(body).delayed(400ms).stalled(10));
        pointServicesAt(slowBody.baseUrl());
        QCoro::Task<std::optional<WeatherData>> task = WeatherService::instance().fetchCurrent(kMadrid);
        ASSERT_TRUE(slowBody.waitForRequests(1));
        clock->advance(9'000);
        const qint64 headAt = clock->monotonicMs();
        // The body's limit starts afresh at the head: 9,000 + 12,000 ms puts it 21 s into the
        // request, beyond the 12 s the head had.
        ASSERT_TRUE(dueAt(headAt + 12'000)) << "the body's time never started";
        clock->advance(11'999);
        EXPECT_FALSE(task.isReady());
        clock->advance(1);
        EXPECT_FALSE(wait(std::move(task)).has_value());
    }
}

TEST_F(WeatherServiceTest, AClosedPortOrAnUntrustedCertificateGivesNoForecast)
{
    // Listening without a port number makes the system pick a free one. Closing the probe again
    // leaves an address where the connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    pointServicesAt(closed);
    EXPECT_FALSE(fetch().has_value());

    LoopbackServer untrusted(LoopbackServer::Tls::Untrusted);
    // A good forecast is ready here, so the certificate is the one thing that can make the fetch
    // fail. The count of zero requests below shows that the connection ended before any HTTP
    // request was sent.
    untrusted.on("GET", QStringLiteral("/v1/forecast"), jsonReply(forecastAnswer({})));
    pointServicesAt(untrusted.baseUrl());
    EXPECT_FALSE(fetch().has_value());
    EXPECT_EQ(untrusted.requestCount(), 0);
}

TEST_F(WeatherServiceTest, CurrentValuesFollowTheCodeTableAndTheirDefaults)
{
    // 50 °F gives (50 − 32) × 5 / 9 = 10 °C. The last value marks night, which selects the night
    // icon for code 81.
    Json answer = forecastAnswer({50, 81, 10, 0.02, 70, 0});
    std::optional<WeatherData> data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->condition, QStringLiteral("Rain Showers"));
    EXPECT_EQ(data->conditionEs, QStringLiteral("Chubascos"));
    EXPECT_EQ(data->icon, QString::fromUtf16(u"\U0001F327")); // night form of code 81
    EXPECT_FALSE(data->isDay);
    EXPECT_DOUBLE_EQ(data->tempC, 10.0);
    EXPECT_DOUBLE_EQ(data->feelsLikeF, 49.0);
    EXPECT_EQ(data->location, kMadrid);

    // Missing fields have defaults where a wrong type has none: the felt temperature falls back to
    // the measured 50 °F, and a missing is_day counts as day. Code 56 is outside the table, and
    // its fallback text differs by language, "Unknown" against "Variable".
    answer["current"].erase("apparent_temperature");
    answer["current"].erase("is_day");
    answer["current"]["weathercode"] = 56;
    data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_DOUBLE_EQ(data->feelsLikeF, 50.0);
    EXPECT_TRUE(data->isDay);
    EXPECT_EQ(data->condition, QStringLiteral("Unknown"));
    EXPECT_EQ(data->conditionEs, QStringLiteral("Variable"));
    EXPECT_EQ(data->icon, QString::fromUtf16(u"\U0001F321"));

    answer["current"]["weathercode"] = 2;
    answer["current"]["is_day"] = 0;
    data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->icon, QString::fromUtf16(u"\u2601\uFE0F"));

    // A value present with another type fails the whole forecast.
    answer["current"]["weathercode"] = "3";
    EXPECT_FALSE(fetchAnswer(answer).has_value());
    // A fresh answer is needed because the old one still holds the text code, which would fail by
    // itself. Here the whole "current" object is gone, and unlike its single optional fields it
    // has no default.
    answer = forecastAnswer({});
    answer.erase("current");
    EXPECT_FALSE(fetchAnswer(answer).has_value());
}

TEST_F(WeatherServiceTest, TemperatureTextsRoundHalvesAwayFromZero)
{
    WeatherData data;
    data.tempF = 72.5;
    EXPECT_EQ(data.temp(true), QStringLiteral("73°F"));
    data.tempF = 14.0;
    // The two scales are stored separately and temp(false) reads tempC, so setting tempF alone
    // would leave the Celsius text as it was. 14 °F is (14 − 32) × 5 / 9 = −10 °C.
    data.tempC = WeatherData::toCelsius(data.tempF);
    EXPECT_EQ(data.temp(false), QStringLiteral("-10°C"));
    data.tempC = -2.5;
    EXPECT_EQ(data.temp(false), QStringLiteral("-3°C"));
    data.tempF = 72.4;
    EXPECT_EQ(data.temp(true), QStringLiteral("72°F"));
}

// Builds the hourly columns so that a value tells its row: hour i has temperature 40 + i and
// chance i, and odd hours carry code 61. A list cut at the wrong hour therefore shows in the
// numbers too, not just in the labels.
Json hoursFrom(QDate day, int count)
{
    Json times = Json::array();
    Json temperatures = Json::array();
    Json codes = Json::array();
    Json chances = Json::array();
    for (int i = 0; i < count; ++i) {
        // Counted in UTC, where no clock change can skip or repeat an hour, so the labels run on
        // evenly. The text itself carries no zone, as the place's offset travels in a field of its
        // own.
        const QDateTime hour = QDateTime(day, QTime(0, 0), Qt::UTC).addSecs(qint64(i) * 3600);
        times.push_back(hour.toString(QStringLiteral("yyyy-MM-ddTHH:mm")).toStdString());
        temperatures.push_back(40 + i);
        codes.push_back(i % 2 == 0 ? 0 : 61);
        chances.push_back(i);
    }
    Json hourly = Json::object();
    hourly["time"] = times;
    hourly["temperature_2m"] = temperatures;
    hourly["weathercode"] = codes;
    hourly["precipitation_probability"] = chances;
    return hourly;
}

TEST_F(WeatherServiceTest, TheHourlyListStartsAtTheCurrentHourOnThePlacesClock)
{
    // Device: 14:30 in Madrid. 48 hours from the place's midnight.
    Json answer = forecastAnswer({});
    answer["hourly"] = hoursFrom(QDate(2026, 3, 10), 48);
    std::optional<WeatherData> data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    QStringList hours;
    for (const HourlyForecast &hour : data->hourly)
        hours << hour.time.toString(QStringLiteral("HH:mm"));
    // At 14:30 the hour under way is kept, so the list opens at 14:00. It stops after twelve
    // entries and runs over midnight, although 48 hours were supplied.
    EXPECT_EQ(hours, QStringList({"14:00", "15:00", "16:00", "17:00", "18:00", "19:00", "20:00", "21:00", "22:00",
                                  "23:00", "00:00", "01:00"}));
    // Row 14 holds 40 + 14 = 54 °F and a chance of 14. The entry after it is row 15, an odd one,
    // hence the rain icon.
    EXPECT_DOUBLE_EQ(data->hourly.first().tempF, 54.0);
    EXPECT_EQ(data->hourly.first().precipProbability, 14);
    EXPECT_EQ(data->hourly[1].icon, QString::fromUtf16(u"\U0001F327"));

    // Six hours ahead of the device: 20:30 there; the labels stay the place's hours.
    answer["utc_offset_seconds"] = 3600 + 6 * 3600;
    data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    ASSERT_FALSE(data->hourly.isEmpty());
    EXPECT_EQ(data->hourly.first().time.toString(QStringLiteral("HH:mm")), QStringLiteral("20:00"));

    // Without the offset the device's clock cuts the list.
    answer.erase("utc_offset_seconds");
    data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->hourly.first().time.toString(QStringLiteral("HH:mm")), QStringLiteral("14:00"));
}

TEST_F(WeatherServiceTest, TheDailyListKeepsFiveDaysAndNeedsEveryColumn)
{
    Json daily = Json::object();
    Json days = Json::array();
    for (int i = 0; i < 7; ++i)
        days.push_back(QDate(2026, 3, 10).addDays(i).toString(Qt::ISODate).toStdString());
    daily["time"] = days;
    daily["temperature_2m_max"] = Json::array({60, 61, 62, 63, 64, 65, 66});
    // The null on the third day reads as 0.0 and doesn't cost the day its place in the list. The
    // chances below stop after three entries, so the third day still has 80 and the fourth falls
    // back to 0.
    daily["temperature_2m_min"] = Json::array({40, 41, nullptr, 43, 44, 45, 46});
    daily["weathercode"] = Json::array({0, 3, 61, 71, 95, 0, 0});
    daily["precipitation_probability_max"] = Json::array({0, 10, 80});
    Json answer = forecastAnswer({});
    answer["daily"] = daily;
    std::optional<WeatherData> data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->daily.size(), 5);
    EXPECT_EQ(data->daily[0].date, QDateTime(QDate(2026, 3, 10), QTime(0, 0), Qt::LocalTime));
    EXPECT_DOUBLE_EQ(data->daily[2].minF, 0.0);
    EXPECT_EQ(data->daily[2].precipProbability, 80);
    EXPECT_EQ(data->daily[3].precipProbability, 0);
    EXPECT_EQ(data->daily[4].icon, QString::fromUtf16(u"\u26C8"));

    // A column that is short is filled with defaults, but one that is missing empties the daily
    // list. The rest of the forecast still comes through.
    answer["daily"].erase("weathercode");
    data = fetchAnswer(answer);
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(data->daily.isEmpty());
}

TEST_F(WeatherServiceTest, CitySearchAsksSpanishThenEnglish)
{
    // One character after trimming: nothing is asked.
    EXPECT_TRUE(wait(WeatherService::instance().searchCities(QStringLiteral(" a "))).isEmpty());
    EXPECT_EQ(server.requestCount(), 0);

    // Makes a handler that answers by the language asked for. The bodies are captured by value
    // because the handler runs after this call has returned.
    const auto answerFor = [](const QByteArray &spanish, const QByteArray &english) {
        return [spanish, english](const RecordedRequest &request) {
            return Reply::json(request.queryValue(u"language") == u"es" ? spanish : english);
        };
    };
    // The second entry has an empty name and is left out, so one place is found. The other one
    // stays.
    const QByteArray english = R"({"results":[{"name":"Springfield","admin1":"Illinois","country_code":"US",)"
                               R"("latitude":39.8,"longitude":-89.64},{"name":"","latitude":1,"longitude":2}]})";
    server.on("GET", QStringLiteral("/v1/search"), answerFor("{}", english));
    QList<WeatherLocation> found = wait(WeatherService::instance().searchCities(QStringLiteral("  Springfield ")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].displayName(), QStringLiteral("Springfield, Illinois · US"));
    const QList<RecordedRequest> asked = server.requestsTo(QStringLiteral("/v1/search"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].rawQuery, "name=Springfield&count=15&language=es&format=json");
    EXPECT_EQ(asked[1].queryValue(u"language"), QStringLiteral("en"));

    // One bad entry drops the Spanish list as a whole.
    server.clearRequests();
    // The latitude is a text here, which counts as a bad entry, so the English list is asked for
    // as it is after an empty one. "To" also shows that two characters are enough to search.
    server.on("GET", QStringLiteral("/v1/search"),
              answerFor(R"({"results":[{"name":"Toledo","latitude":"39.86","longitude":-4.02}]})", english));
    found = wait(WeatherService::instance().searchCities(QStringLiteral("To")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, QStringLiteral("Springfield"));
    EXPECT_EQ(server.requestCount(), 2);

    // A Spanish answer with places never asks in English; no region: "Name · CC".
    server.clearRequests();
    // The stray 7 is no object and is passed over, while Lugo stays. That differs from the Toledo
    // case, where an object with a wrongly typed field drops the list.
    server.on("GET", QStringLiteral("/v1/search"),
              answerFor(R"({"results":[{"name":"Lugo","country_code":"ES","latitude":43.0,"longitude":-7.5},7]})",
                        english));
    found = wait(WeatherService::instance().searchCities(QStringLiteral("Lugo de Llanera")));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].displayName(), QStringLiteral("Lugo · ES"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().value(0).rawQuery, "name=Lugo%20de%20Llanera&count=15&language=es&format=json");
}

TEST_F(WeatherServiceTest, AnIpAnswerOutsideTheGlobeOrWithoutItsFieldsIsRefused)
{
    // In order: latitude 123 is beyond 90, longitude −181 is beyond −180, the city is missing, the
    // latitude is a text, and the country code is a number. An absent country code is no reason to
    // refuse, but one of the wrong type is.
    const QList<QByteArray> answers = {
        R"({"lat":123,"lon":-3.7,"city":"Nowhere"})",
        R"({"lat":40.4,"lon":-181,"city":"Nowhere"})",
        R"({"lat":40.4,"lon":-3.7})",
        R"({"lat":"40.4","lon":-3.7,"city":"Madrid"})",
        R"({"lat":40.4,"lon":-3.7,"city":"Madrid","countryCode":34})",
    };
    for (const QByteArray &answer : answers) {
        server.on("GET", QStringLiteral("/json/"), Reply::json(answer));
        EXPECT_FALSE(wait(WeatherService::instance().detectLocationByIp()).has_value()) << answer.constData();
    }
}

} // namespace
} // namespace tesk::testing
