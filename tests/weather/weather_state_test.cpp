/*
 * Runs WeatherState from stored preferences through requests on the loopback server to the saved
 * places, alerts and shell texts that result. The fixture answers a forecast by the latitude in
 * its query, so a test gives a place its weather by choosing its coordinates. A test writes its
 * preferences before init(), which loads them and runs the first refresh. Removing the accepted
 * terms keeps a provider from asking, for tests that need no weather. Handlers run beside the
 * test's own thread, so what they share with it is locked or atomic.
 */
#include "shell/ui/shell_weather.h"
#include "weather/weather_state.h"
#include "weather/weather_shell_feed.h"
#include "weather_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tesk::testing {
namespace {

WeatherLocation place(const char *name, double latitude, double longitude, bool automatic = false)
{
    return {QString::fromUtf8(name), QString(), QStringLiteral("ES"), latitude, longitude, automatic};
}

// Gives the JSON text in which the places are kept, so a test can lay down a list for init() to
// load.
QByteArray storedPlaces(const QList<WeatherLocation> &places)
{
    Json array = Json::array();
    for (const WeatherLocation &p : places)
        array.push_back(p.toJson());
    return json::dump(array);
}

class WeatherProviderTest : public WeatherTest {
protected:
    void SetUp() override
    {
        WeatherTest::SetUp();
        // Every place's forecast: mild, unless a test asks for other values by latitude.
        server.on("GET", QStringLiteral("/v1/forecast"), [this](const RecordedRequest &request) {
            const double latitude = request.queryValue(u"latitude").toDouble();
            CannedWeather values;
            {
                std::lock_guard lock(m_mutex);
                // There is no break, so the entry added last for a latitude wins. Exact comparison
                // works because the latitudes used are simple values that come back from the query
                // text unchanged.
                for (const auto &[lat, canned] : m_weatherByLatitude)
                    if (lat == latitude)
                        values = canned;
            }
            return jsonReply(forecastAnswer(values));
        });
    }

    void cannedWeather(double latitude, CannedWeather values)
    {
        // The handler may be reading the list at this moment, as a provider can be running when a
        // test adds weather.
        std::lock_guard lock(m_mutex);
        m_weatherByLatitude.push_back({latitude, values});
    }

    // Equal digests before and after a step show that the step changed nothing in the preferences
    // file, even by rewriting a key in another form.
    QByteArray fileDigest()
    {
        QFile file(prefs.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
    }

    // Returns after init() has finished, so the stored places are loaded and their first forecasts
    // have been asked for. Tests that must act in the middle of the first refresh call init()
    // themselves.
    std::unique_ptr<WeatherState> startedProvider()
    {
        auto provider = std::make_unique<WeatherState>(nullptr);
        wait(provider->init());
        return provider;
    }

    std::mutex m_mutex;
    std::vector<std::pair<double, CannedWeather>> m_weatherByLatitude;
};

TEST_F(WeatherProviderTest, AFirstStartStoresTheDevicesPlaceFoundByItsAddress)
{
    server.on("GET", QStringLiteral("/json/"),
              Reply::json(R"({"lat":40.4165,"lon":-3.7026,"city":"Madrid","regionName":"Madrid","countryCode":"ES"})"));
    auto provider = startedProvider();
    ASSERT_EQ(provider->savedLocations().size(), 1);
    // Compared as text, so the order of the keys and the full decimals of the coordinates are part
    // of the stored format.
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk_weather_locations_v1")).value_or(QString()),
              QStringLiteral(R"([{"name":"Madrid","region":"Madrid","country":"ES","latitude":40.4165,)"
                             R"("longitude":-3.7026,"isAutoDetected":true}])"));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk_weather_active_idx")), 0);
    ASSERT_TRUE(provider->currentWeather().has_value());
    EXPECT_EQ(provider->currentWeather()->location.name, QStringLiteral("Madrid"));
    EXPECT_TRUE(provider->isRefreshScheduled());
}

TEST_F(WeatherProviderTest, AFirstStartWhoseLookupFailsStoresNothing)
{
    server.on("GET", QStringLiteral("/json/"), Reply::statusOnly(503));
    auto provider = startedProvider();
    EXPECT_TRUE(provider->savedLocations().isEmpty());
    EXPECT_FALSE(provider->currentWeather().has_value());
    // Looks for keys by prefix: a failed lookup must leave neither an empty list nor an index
    // behind.
    EXPECT_TRUE(prefs->keys(QStringLiteral("tesk_weather")).isEmpty());
    // The periodic refresh still runs, with nothing to do.
    EXPECT_TRUE(provider->isRefreshScheduled());
}

TEST_F(WeatherProviderTest, NothingIsAskedBeforeTheTermsAreAccepted)
{
    // Must come before init(), which decides by this key whether it may ask for anything.
    prefs->remove(TermsService::kAcceptedVersionKey);
    server.on("GET", QStringLiteral("/json/"), Reply::json(R"({"lat":40.4,"lon":-3.7,"city":"Madrid"})"));
    auto provider = startedProvider();
    // Lets queued events run first, so a request that was merely waiting in the event loop would
    // be counted below.
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(provider->isRefreshScheduled());

    // Accepting is enough to wake the waiting provider; init() isn't called again. The lookup and
    // the forecast then take real network time, hence the pumping.
    wait(TermsService::accept());
    ASSERT_TRUE(pumpUntil([&] { return provider->currentWeather().has_value(); }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/json/")).size(), 1);
    EXPECT_TRUE(provider->isRefreshScheduled());
}

TEST_F(WeatherProviderTest, TheStoredIndexPicksTheActivePlaceAndABadElementIsSkipped)
{
    prefs->setString(QStringLiteral("tesk_weather_locations_v1"),
                     QString::fromUtf8(storedPlaces({place("A", 1, 1), place("B", 2, 2), place("C", 3, 3)})));
    struct Case {
        qint64 index;
        const char *active;
    };
    // An index outside the list is moved to its nearer end: 7 gives the third place, −1 the first.
    for (const Case c : {Case{7, "C"}, Case{-1, "A"}, Case{1, "B"}}) {
        prefs->setInt(QStringLiteral("tesk_weather_active_idx"), c.index);
        prefs->remove(TermsService::kAcceptedVersionKey); // no forecasts needed here
        auto provider = startedProvider();
        ASSERT_TRUE(provider->activeLocation().has_value());
        EXPECT_EQ(provider->activeLocation()->name, QString::fromUtf8(c.active)) << c.index;
    }

    prefs->setString(QStringLiteral("tesk_weather_locations_v1"),
                     QStringLiteral(R"([{"name":"A","latitude":1,"longitude":1},42,)"
                                    R"({"name":"C","region":null,"latitude":3.5,"longitude":3}])"));
    // With the 42 skipped two places remain, at 0 and 1. The stored 2 lies past them and still
    // ends on C. The null region doesn't cost C its place.
    prefs->setInt(QStringLiteral("tesk_weather_active_idx"), 2);
    auto provider = startedProvider();
    ASSERT_EQ(provider->savedLocations().size(), 2);
    EXPECT_EQ(provider->savedLocations()[0].name, QStringLiteral("A"));
    EXPECT_EQ(provider->savedLocations()[1].name, QStringLiteral("C"));
    EXPECT_EQ(provider->activeLocation()->name, QStringLiteral("C"));
}

TEST_F(WeatherProviderTest, AddingRefusesASixthUserPlaceAndNeighboursButNotTheDevicesPlace)
{
    auto provider = std::make_unique<WeatherState>(nullptr);
    prefs->remove(TermsService::kAcceptedVersionKey);
    wait(provider->init());
    // The places lie a whole degree of latitude apart, so the refusals that follow can't come from
    // being neighbours.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(wait(provider->addLocation(place("user", 10 + i, 10))));
    EXPECT_FALSE(provider->canAddUserLocation());
    EXPECT_FALSE(wait(provider->addLocation(place("sixth", 30, 30))));
    // The device's own place doesn't count towards the five, which makes six in the list. Adding
    // it leaves the active place as it was.
    EXPECT_TRUE(wait(provider->addLocation(place("auto", 50, 50, true))));
    EXPECT_EQ(provider->savedLocations().size(), 6);
    EXPECT_EQ(provider->activeLocation()->name, QStringLiteral("user"));

    // Frees one of the five slots, so that from here on a refusal comes from nearness and not from
    // the count.
    provider->removeLocation(place("user", 14, 10));
    // Near in latitude (0.05) but not in longitude (0.2) from the place at 10, 10, so it is
    // accepted. The last one is 0.05 away in both and is refused: both distances have to be small.
    EXPECT_TRUE(wait(provider->addLocation(place("north-east", 10.05, 10.2))));
    provider->removeLocation(place("north-east", 10.05, 10.2));
    EXPECT_FALSE(wait(provider->addLocation(place("close", 10.05, 10.05))));
}

TEST_F(WeatherProviderTest, RemovingTheActivePlaceActivatesTheFirstAndTheLastLeavesNone)
{
    auto provider = startedProvider();
    const WeatherLocation a = place("A", 1, 1), b = place("B", 2, 2), c = place("C", 3, 3);
    for (const WeatherLocation &p : {a, b, c})
        ASSERT_TRUE(wait(provider->addLocation(p)));
    provider->setActiveLocation(b);
    provider->removeLocation(b);
    EXPECT_EQ(provider->activeLocation(), a);
    // The forecast goes with its place, so a removed place can't leave weather behind.
    EXPECT_FALSE(provider->weatherFor(b).has_value());
    provider->removeLocation(a);
    provider->removeLocation(c);
    EXPECT_FALSE(provider->activeLocation().has_value());
    // An emptied list is written as "[]" and its index as 0; the keys stay.
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk_weather_locations_v1")), QStringLiteral("[]"));
    EXPECT_EQ(prefs->getInt(QStringLiteral("tesk_weather_active_idx")), 0);
}

TEST_F(WeatherProviderTest, ATogglePersistsOnlyItsOwnKeyAndASaveAllFour)
{
    auto provider = startedProvider();
    QStringList written;
    // Connected after the start, so the keys written by init() don't mix with those of the
    // toggles.
    QObject::connect(&prefs.store(), &Preferences::changed, [&written](const QString &key) { written << key; });
    provider->toggleTemperatureUnit();
    EXPECT_EQ(written, QStringList{QStringLiteral("tesk_weather_use_f")});
    EXPECT_EQ(prefs->getBool(QStringLiteral("tesk_weather_use_f")), false);
    written.clear();
    provider->toggleHourFormat();
    EXPECT_EQ(written, QStringList{QStringLiteral("tesk_weather_use_24h")});
    written.clear();
    // Choosing a place saves the whole state, and so writes four keys where a toggle writes one.
    provider->setActiveLocation(place("A", 1, 1));
    // The order in which a save writes its keys isn't part of the check.
    written.sort();
    EXPECT_EQ(written, QStringList({"tesk_weather_active_idx", "tesk_weather_locations_v1", "tesk_weather_use_24h",
                                    "tesk_weather_use_f"}));
}

TEST_F(WeatherProviderTest, AForecastOfAPlaceRemovedMeanwhileIsDropped)
{
    const WeatherLocation a = place("A", 1, 1), b = place("B", 2, 2);
    prefs->setString(QStringLiteral("tesk_weather_locations_v1"), QString::fromUtf8(storedPlaces({a, b})));
    // B's forecast would raise a freeze warning.
    // B's answer is held until B has been removed.
    std::mutex releaseMutex;
    std::condition_variable released;
    bool release = false;
    server.on("GET", QStringLiteral("/v1/forecast"), [&](const RecordedRequest &request) {
        if (request.queryValue(u"latitude") == u"2.0") {
            // Holds the answer until the test sets the flag under the same mutex. The predicate
            // covers a release that comes before the wait begins, and the ten seconds keep a
            // failing test from hanging.
            std::unique_lock lock(releaseMutex);
            released.wait_for(lock, std::chrono::seconds(10), [&release] { return release; });
        }
        return jsonReply(forecastAnswer({.tempF = request.queryValue(u"latitude") == u"2.0" ? 20.0 : 60.0}));
    });
    // The task is kept and not awaited yet, because B has to be removed while its forecast is
    // still on the way.
    auto provider = std::make_unique<WeatherState>(nullptr);
    QCoro::Task<> first = provider->init();
    ASSERT_TRUE(server.waitForRequest([](const RecordedRequest &r) { return r.queryValue(u"latitude") == u"2.0"; })
                        .has_value());
    provider->removeLocation(b);
    {
        std::lock_guard lock(releaseMutex);
        release = true;
    }
    released.notify_all();
    wait(std::move(first));
    EXPECT_FALSE(provider->weatherFor(b).has_value());
    // B's answer carries 20 °F, which would raise a freeze warning, so an empty list shows that
    // the late forecast left no alert either.
    EXPECT_TRUE(provider->activeAlerts().isEmpty());
    EXPECT_TRUE(provider->weatherFor(a).has_value());
}

TEST_F(WeatherProviderTest, PlacesAreRefreshedOneAfterAnotherAndAgainEveryHalfHour)
{
    const WeatherLocation a = place("A", 1, 1), b = place("B", 2, 2);
    prefs->setString(QStringLiteral("tesk_weather_locations_v1"), QString::fromUtf8(storedPlaces({a, b})));
    std::atomic<bool> firstAnswered{false};
    std::atomic<bool> secondAskedAfterFirst{false};
    server.on("GET", QStringLiteral("/v1/forecast"), [&](const RecordedRequest &request) {
        if (request.queryValue(u"latitude") == u"1.0") {
            // A slow first answer: the second place must wait for it.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            firstAnswered = true;
        } else {
            secondAskedAfterFirst = firstAnswered.load();
        }
        return jsonReply(forecastAnswer({}));
    });
    auto provider = startedProvider();
    EXPECT_TRUE(secondAskedAfterFirst);
    ASSERT_EQ(server.requestsTo(QStringLiteral("/v1/forecast")).size(), 2);

    // 1,799,999 + 1 ms make 30 minutes. Just short of that the count stays at two; the last
    // millisecond starts another round over both places, which makes four.
    clock->advance(1'799'999);
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/forecast")).size(), 2);
    clock->advance(1);
    EXPECT_TRUE(server.waitForRequests(4));
}

TEST_F(WeatherProviderTest, AMergeAddsNewKeysOnlyAndTakesFlagsFromANewerRow)
{
    prefs->setString(QStringLiteral("tesk_weather_locations_v1"),
                     QString::fromUtf8(storedPlaces({place("Madrid", 40.42, -3.70)})));
    auto provider = startedProvider();
    QSignalSpy notified(provider.get(), &WeatherState::changed);
    const QByteArray before = fileDigest();
    // Another name and finer coordinates, but 40.4168 and −3.7038 round to the key of the stored
    // 40.42 and −3.70, so this is the same place.
    Json sameKey = Json::parse(R"({"locations":[{"name":"Madrid centro","latitude":40.4168,"longitude":-3.7038}],)"
                               R"("useFahrenheit":false,"use24h":false})");
    // With false the remote row isn't the newer one, so its flags are ignored. As it brings no new
    // place either, nothing is signalled and the file stays as it was.
    wait(provider->applyRemote(sameKey, false));
    EXPECT_EQ(notified.count(), 0);
    EXPECT_EQ(fileDigest(), before);
    EXPECT_TRUE(provider->useFahrenheit());

    wait(provider->applyRemote(sameKey, true));
    EXPECT_EQ(notified.count(), 1);
    EXPECT_FALSE(provider->useFahrenheit());
    EXPECT_FALSE(provider->use24h());
    EXPECT_EQ(provider->savedLocations().size(), 1);
    // Reads the preferences anew from their file, so the second provider proves that the flags
    // were stored and not just held in memory.
    prefs.reopen();
    prefs->remove(TermsService::kAcceptedVersionKey);
    auto restarted = startedProvider();
    EXPECT_FALSE(restarted->useFahrenheit());
    EXPECT_FALSE(restarted->use24h());

    // Thirty synced places: the list stops at twenty; a place claiming to be the
    // device's own comes in as the user's.
    Json many = Json::object();
    many["locations"] = Json::array();
    for (int i = 0; i < 30; ++i)
        many["locations"].push_back(place("synced", -80 + i, 100, i == 0).toJson());
    // Madrid is already in the list, so 19 of the 30 fit before it reaches 20. The entry at index
    // 1 is the first synced one, which claimed to be automatic.
    wait(restarted->applyRemote(many, false));
    EXPECT_EQ(restarted->savedLocations().size(), 20);
    EXPECT_FALSE(restarted->savedLocations()[1].isAutoDetected);
}

TEST_F(WeatherProviderTest, TheSyncPayloadListsOnlyTheUsersPlacesAndBothFlags)
{
    prefs->setString(QStringLiteral("tesk_weather_locations_v1"),
                     QString::fromUtf8(storedPlaces({place("Madrid", 40.4, -3.7, true), place("Lima", -12.0, -77.0),
                                                     place("Quito", -0.2, -78.5)})));
    prefs->setBool(QStringLiteral("tesk_weather_use_24h"), false);
    prefs->remove(TermsService::kAcceptedVersionKey);
    auto provider = startedProvider();
    // The automatic place is left out, and an empty region is sent as an empty text. The
    // temperature flag was not stored, so its default of true goes out.
    EXPECT_EQ(json::dump(provider->exportPayload()),
              R"({"locations":[{"name":"Lima","region":"","country":"ES","latitude":-12.0,"longitude":-77.0,)"
              R"("isAutoDetected":false},{"name":"Quito","region":"","country":"ES","latitude":-0.2,)"
              R"("longitude":-78.5,"isAutoDetected":false}],"useFahrenheit":true,"use24h":false})");
}

TEST_F(WeatherProviderTest, PlaceKeysAreTwoDecimalTextsOfTheExactValue)
{
    EXPECT_EQ(WeatherLocation::keyOf(40.4168, -3.7038), QStringLiteral("40.42_-3.70"));
    // The sign survives rounding to zero, and 0.125, an exact tie, goes up to 0.13. Keys are
    // compared as text, so a change in either would give a stored place another key.
    EXPECT_EQ(WeatherLocation::keyOf(-0.001, 0.125), QStringLiteral("-0.00_0.13"));
    // These only look like ties: as doubles, 1.005 and 2.675 lie slightly below what is written,
    // so they round down.
    EXPECT_EQ(WeatherLocation::keyOf(1.005, 2.675), QStringLiteral("1.00_2.67"));
}

TEST_F(WeatherProviderTest, TheShellShowsTheActiveTemperatureAndMarksAlerts)
{
    const WeatherLocation madrid = place("Madrid", 40, -3.7);
    cannedWeather(40, {.tempF = 72.5});
    auto provider = std::make_unique<WeatherState>(nullptr);
    // The feed is attached before init(), so the shell hears of the first changes as well.
    WeatherShellFeed::follow(*provider);
    wait(provider->init());
    ASSERT_TRUE(wait(provider->addLocation(madrid)));
    ShellWeather &shell = ShellWeather::instance();
    ASSERT_TRUE(shell.hasCurrent());
    EXPECT_EQ(shell.temperatureText(), QStringLiteral("73°F"));
    EXPECT_FALSE(shell.hasAlerts());

    // -2.5 °C exactly: the Celsius text rounds away from zero.
    cannedWeather(41, {.tempF = 27.5});
    ASSERT_TRUE(wait(provider->addLocation(place("Cold", 41, 0))));
    provider->setActiveLocation(place("Cold", 41, 0));
    provider->toggleTemperatureUnit();
    EXPECT_EQ(shell.temperatureText(), QStringLiteral("-3°C"));
    EXPECT_TRUE(shell.hasAlerts());
    EXPECT_TRUE(shell.hasExtremeAlert()); // freeze: red

    // Takes the freeze alert away with its place, so the wind alert stands alone. Windy isn't made
    // active: alerts count for the saved places, not just the active one.
    provider->removeLocation(place("Cold", 41, 0));
    cannedWeather(42, {.windMph = 30});
    ASSERT_TRUE(wait(provider->addLocation(place("Windy", 42, 0))));
    EXPECT_TRUE(shell.hasAlerts());
    EXPECT_FALSE(shell.hasExtremeAlert()); // wind only: orange
    // The shell's weather is one object shared by the process. The provider goes first, so that it
    // can't write again after the values are put back for later tests.
    provider.reset();
    shell.setCurrent(std::nullopt);
    shell.setAlerts(0, false);
    shell.setFlags(true, true);
}

TEST_F(WeatherProviderTest, AlertsOfAllPlacesFollowTheOrderOfTheirFirstForecast)
{
    cannedWeather(1, {.tempF = 20});
    cannedWeather(2, {.tempF = 20, .windMph = 30});
    auto provider = startedProvider();
    // B is added first although A's weather was registered first, so B's two alerts come before
    // A's. The same title appears twice because alerts of different places aren't merged.
    ASSERT_TRUE(wait(provider->addLocation(place("B", 2, 2))));
    ASSERT_TRUE(wait(provider->addLocation(place("A", 1, 1))));
    QStringList titles;
    for (const WeatherAlert &alert : provider->activeAlerts())
        titles << alert.titleEn;
    EXPECT_EQ(titles, QStringList({"Freeze Warning", "High Wind Advisory", "Freeze Warning"}));
    EXPECT_TRUE(provider->hasExtremeWeatherAlert());
}

} // namespace
} // namespace tesk::testing
