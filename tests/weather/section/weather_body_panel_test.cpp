/*
 * Drives a WeatherBodyPanel with key events and checks its selection, the saved places, the snack
 * bar and the texts it shows. startWith() writes places to the preferences, lets a new
 * WeatherState read them and puts a new panel on top; press() then feeds it keys. The tests move
 * the clock by hand to tell a short OK from a held one and to time the search pause, while
 * forecasts and search results come from the test server. With three places, rows 0 to 2 are the
 * places, row 3 is the add button, and row 5 is the last.
 */
#include "platform/i18n/app_strings.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "weather/section/weather_body_panel.h"
#include "weather/weather_state.h"
#include "weather/weather_service.h"
#include "../weather_test_support.h"

namespace tesk::testing {
namespace {

constexpr int kWeatherSection = 1;

// Turns a phase into the two flags that classify() takes after the key. The four phases cover the
// four combinations, None being false and true.
KeyInput key(int qtKey, KeyInput::Phase phase = KeyInput::Phase::Down)
{
    switch (phase) {
    case KeyInput::Phase::Down:
        return KeyInput::classify(qtKey, true, false);
    case KeyInput::Phase::Repeat:
        return KeyInput::classify(qtKey, true, true);
    case KeyInput::Phase::Up:
        return KeyInput::classify(qtKey, false, false);
    case KeyInput::Phase::None:
        break;
    }
    return KeyInput::classify(qtKey, false, true);
}

// Every place gets the country "ES", Lima included; the tests tell places apart by name, position
// and the automatic flag.
WeatherLocation panelPlace(const char *name, double latitude, double longitude, bool automatic = false)
{
    return {QString::fromUtf8(name), QString(), QStringLiteral("ES"), latitude, longitude, automatic};
}

class WeatherBodyPanelTest : public WeatherTest {
protected:
    void SetUp() override
    {
        // The base goes first, as the server, preferences and clock used here belong to it.
        WeatherTest::SetUp();
        // The locale is shared by the whole test program, so the old one is kept for TearDown() to
        // put back.
        previousLocale = AppStrings::currentLocale();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        server.on("GET", QStringLiteral("/v1/forecast"), [](const RecordedRequest &request) {
            // Madrid is freezing; the others are mild.
            const bool madrid = request.queryValue(u"latitude") == u"40.42";
            return jsonReply(forecastAnswer({.tempF = madrid ? 20.0 : 60.0, .code = madrid ? 71 : 0}));
        });
        nav = std::make_unique<TvNavController>(kWeatherSection, 2, [](int i) {
            return i == kWeatherSection ? ContentType::weather : ContentType::home;
        });
        nav->configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // The panel handles keys only while the body layer has the focus, so every test begins
        // there.
        nav->goToSectionBody(kWeatherSection, 0);
    }
    void TearDown() override
    {
        // The panel holds a plain pointer to the provider and therefore goes first.
        panel.reset();
        provider.reset();
        AppStrings::setCurrentLocale(previousLocale);
    }

    void startWith(const QList<WeatherLocation> &places)
    {
        // The old panel points at the provider that is replaced below.
        panel.reset();
        Json array = Json::array();
        for (const WeatherLocation &p : places)
            array.push_back(p.toJson());
        // Has to be stored before init(), which reads the saved places from the preferences.
        prefs->setString(WeatherState::kLocationsKey, QString::fromUtf8(json::dump(array)));
        provider = std::make_unique<WeatherState>(nullptr);
        wait(provider->init());
        WeatherBodyPanel::Services services;
        services.provider = provider.get();
        services.snackBars = &snackBars;
        panel = std::make_unique<WeatherBodyPanel>(services);
        panel->setNav(nav.get());
    }
    void startWithThree()
    {
        // Casa is the automatic place, so only Madrid and Lima count as the user's own.
        startWith({panelPlace("Casa", 41.0, 2.0, true), panelPlace("Madrid", 40.42, -3.70), panelPlace("Lima", -12.05, -77.04)});
    }
    bool press(int qtKey, KeyInput::Phase phase = KeyInput::Phase::Down)
    {
        return panel->handleKey(key(qtKey, phase));
    }
    // Only walks down: from a lower row it does nothing, and tests that may stand below the row
    // add a loop with Up. The row must exist, since the selection stops at the last one and the
    // loop would not end.
    void selectRow(int row)
    {
        while (panel->selectedRow() < row)
            press(Qt::Key_Down);
    }

    QString previousLocale;
    SnackBarHost snackBars;
    std::unique_ptr<TvNavController> nav;
    std::unique_ptr<WeatherState> provider;
    std::unique_ptr<WeatherBodyPanel> panel;
};

TEST_F(WeatherBodyPanelTest, ArrowsWalkTheRowsAndLeaveTheBodyAtItsEdges)
{
    startWithThree();
    // Five presses reach row 5; the sixth finds the edge and is still taken, so it does not pass
    // to anything outside the panel.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(panel->selectedRow(), 5);
    EXPECT_TRUE(press(Qt::Key_Down, KeyInput::Phase::Repeat));
    EXPECT_EQ(panel->selectedRow(), 5);
    while (panel->selectedRow() > 0)
        press(Qt::Key_Up);
    // Up at the top: the weather section has no list column, so the focus stays here.
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(panel->selectedRow(), 0);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    EXPECT_TRUE(press(Qt::Key_Right));
    // Back is not taken here, which leaves it to whoever handles keys outside the panel.
    EXPECT_FALSE(press(Qt::Key_Escape));
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    // Outside the body layer the panel takes no key.
    EXPECT_FALSE(press(Qt::Key_Down));
}

TEST_F(WeatherBodyPanelTest, AShortOkActsAndAHeldOkDeletesOnce)
{
    startWithThree();
    selectRow(2);
    press(Qt::Key_Return);
    // One millisecond short of the 750 that make a hold, so the release counts as a short OK and
    // makes Lima active.
    clock->advance(749);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    EXPECT_EQ(provider->activeLocation()->name, QStringLiteral("Lima"));

    // From Lima in row 2 up to Madrid in row 1.
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    // A held key keeps sending these two phases. The panel takes them, and they must not end the
    // hold.
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Repeat));
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::None));
    // The delete comes when the time is up, without waiting for the release.
    clock->advance(750);
    ASSERT_EQ(provider->savedLocations().size(), 2);
    EXPECT_EQ(snackBars.text(), QStringLiteral("Ubicación eliminada: Madrid"));
    // The release after the delete does nothing: Lima (now row 1) is not made active again.
    provider->setActiveLocation(provider->savedLocations()[0]);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    EXPECT_EQ(provider->activeLocation()->name, QStringLiteral("Casa"));
    EXPECT_EQ(provider->savedLocations().size(), 2);
}

TEST_F(WeatherBodyPanelTest, AHoldOnTheTogglesOrAReleaseAloneDoesNothing)
{
    startWithThree();
    selectRow(4);
    press(Qt::Key_Return);
    // A full hold on a toggle uses up the press: the release that follows must not flip the unit
    // either.
    clock->advance(750);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    EXPECT_TRUE(provider->useFahrenheit());
    EXPECT_EQ(provider->savedLocations().size(), 3);

    // The release of the OK that opened the section from the menu.
    selectRow(3);
    // The selection is still on row 4, where selectRow(3) does nothing, so the walk up is needed.
    while (panel->selectedRow() > 3)
        press(Qt::Key_Up);
    // No press came before this release. The key is taken, but the add button must not open the
    // search.
    EXPECT_TRUE(press(Qt::Key_Return, KeyInput::Phase::Up));
    EXPECT_FALSE(panel->searching());

    // A short OK on the toggles flips them.
    selectRow(4);
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    EXPECT_FALSE(provider->useFahrenheit());
    EXPECT_EQ(panel->unitText(), QStringLiteral("Temperatura: Celsius"));
}

TEST_F(WeatherBodyPanelTest, TheDevicesPlaceCannotBeDeletedAndFiveUserPlacesFillTheList)
{
    startWithThree();
    // The selection starts on row 0, the automatic place. F4 asks for a delete at once, with no
    // hold.
    EXPECT_TRUE(press(Qt::Key_F4));
    EXPECT_EQ(snackBars.text(), QStringLiteral("No se puede borrar la ubicación automática"));
    EXPECT_EQ(provider->savedLocations().size(), 3);
    // Deleting the last place moves the selection to the add button.
    selectRow(2);
    EXPECT_TRUE(press(Qt::Key_AudioRewind));
    EXPECT_EQ(provider->savedLocations().size(), 2);
    // Two places are left in rows 0 and 1, so row 2 is now the add button.
    EXPECT_EQ(panel->selectedRow(), 2);

    // Six places are saved, but the automatic one does not count, which gives the 5/5 below.
    startWith({panelPlace("Casa", 41, 2, true), panelPlace("A", 1, 1), panelPlace("B", 2, 2), panelPlace("C", 3, 3), panelPlace("D", 4, 4),
               panelPlace("E", 5, 5)});
    EXPECT_EQ(panel->addText(), QStringLiteral("Máximo 5 ubicaciones"));
    EXPECT_EQ(panel->placesHeader(), QStringLiteral("Mis ubicaciones (5/5)"));
    // Row 6 is the add button after six places; with the list full, an OK on it opens nothing.
    selectRow(6);
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    EXPECT_FALSE(panel->searching());
}

TEST_F(WeatherBodyPanelTest, TheSearchWaitsForTwoLettersAndAPauseThenAddsOrRefuses)
{
    server.on("GET", QStringLiteral("/v1/search"),
              Reply::json(R"({"results":[{"name":"Madrid","admin1":"Madrid","country_code":"ES",)"
                          R"("latitude":40.4168,"longitude":-3.7038},{"name":"Oslo","country_code":"NO",)"
                          R"("latitude":59.91,"longitude":10.75}]})"));
    startWithThree();
    selectRow(3);
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    ASSERT_TRUE(panel->searching());
    WeatherSearchPanel *search = panel->search();
    EXPECT_TRUE(search->keyboardOpen());

    search->keyboard()->setText(QStringLiteral("M"));
    // One letter starts no search, even after the full pause.
    clock->advance(450);
    EXPECT_FALSE(search->searched());
    search->keyboard()->setText(QStringLiteral("Ma"));
    // The pause is 450 ms from the last change of the text: nothing at 449, the search at 450.
    clock->advance(449);
    EXPECT_FALSE(search->searched());
    clock->advance(1);
    EXPECT_TRUE(search->searched());
    // The answer arrives over the event loop from the test server, so it is waited for in real
    // time and not by moving the clock.
    ASSERT_TRUE(pumpUntil([&] { return !search->loading(); }));
    // A single request shows that the lone "M" never reached the server.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/search")).size(), 1);
    ASSERT_EQ(search->results().size(), 2);
    EXPECT_EQ(search->statusText(), QStringLiteral("2 ciudades encontradas"));

    // Back in the keyboard shuts it; the keys then walk the results.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(search->keyboardOpen());
    EXPECT_TRUE(panel->searching());
    // Madrid is within 0.1 degree of a saved place: refused, the search stays.
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return !snackBars.text().isEmpty(); }));
    EXPECT_EQ(snackBars.text(), QStringLiteral("Límite alcanzado: máximo 5 ubicaciones personalizadas"));
    EXPECT_TRUE(panel->searching());

    // Moves on to Oslo, the second result, which is near no saved place.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(pumpUntil([&] { return !panel->searching(); }));
    EXPECT_EQ(provider->savedLocations().last().name, QStringLiteral("Oslo"));

    // Back in the results closes the search.
    selectRow(4);
    while (panel->selectedRow() > 4)
        press(Qt::Key_Up);
    press(Qt::Key_Return);
    press(Qt::Key_Return, KeyInput::Phase::Up);
    ASSERT_TRUE(panel->searching());
    // The first Back shuts the keyboard, the second the search itself.
    press(Qt::Key_Escape);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(panel->searching());
}

TEST_F(WeatherBodyPanelTest, TextsFollowTheLanguageAndANightWithoutDataIsClear)
{
    AppStrings::setCurrentLocale(QStringLiteral("pt"));
    Json daily = Json::object();
    daily["time"] = Json::array({"2026-03-10", "2026-03-11"});
    daily["temperature_2m_max"] = Json::array({60, 61});
    daily["temperature_2m_min"] = Json::array({40, 41});
    daily["weathercode"] = Json::array({0, 3});
    Json answer = forecastAnswer({.tempF = 20, .code = 71});
    // A small amount that must not show up in the rain chip, which is checked further down.
    answer["current"]["precipitation"] = 0.03;
    answer["daily"] = daily;
    Json hourly = Json::object();
    hourly["time"] = Json::array({"2026-03-10T14:00", "2026-03-10T15:00"});
    hourly["temperature_2m"] = Json::array({20, 21});
    hourly["weathercode"] = Json::array({71, 71});
    hourly["precipitation_probability"] = Json::array({65, 70});
    answer["hourly"] = hourly;
    // Takes the place of the answer from SetUp(), and has to be there before startWith() fetches
    // the forecast.
    server.on("GET", QStringLiteral("/v1/forecast"), jsonReply(answer));
    startWith({panelPlace("Madrid", 40.42, -3.70)});
    ASSERT_TRUE(panel->hasData());
    EXPECT_EQ(panel->dailyTitle(), QStringLiteral("PRÓXIMOS DIAS"));
    EXPECT_EQ(panel->daily().value(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("HOJE"));
    // 2026-03-11 is a Wednesday, "quarta" in Portuguese; the first day is today and gets its own
    // word.
    EXPECT_EQ(panel->daily().value(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("QUA"));
    // The condition, the alert title and the date are expected in English even with Portuguese
    // set.
    EXPECT_EQ(panel->hero().value(QStringLiteral("condition")).toString(), QStringLiteral("Light Snow"));
    EXPECT_EQ(panel->alerts().value(0).toMap().value(QStringLiteral("title")).toString(),
              QStringLiteral("FREEZE WARNING"));
    EXPECT_EQ(panel->fxKind(), WeatherFx::snow);
    // The rain chip is the chance of rain this hour, not the inches falling now.
    EXPECT_EQ(panel->chips().value(2).toMap().value(QStringLiteral("value")).toString(), QStringLiteral("65%"));
    EXPECT_EQ(panel->hourly().value(0).toMap().value(QStringLiteral("time")).toString(), QStringLiteral("14:00"));
    EXPECT_EQ(panel->hero().value(QStringLiteral("date")).toString(), QStringLiteral("Tuesday, 10 Mar"));
    EXPECT_EQ(panel->hero().value(QStringLiteral("clock")).toString(), QStringLiteral("14:30"));
    provider->toggleHourFormat();
    EXPECT_EQ(panel->hero().value(QStringLiteral("clock")).toString(), QStringLiteral("2:30 PM"));

    // 19:00 in Madrid, nothing fetched: the clear sky at night.
    prefs->remove(TermsService::kAcceptedVersionKey);
    // Madrid is one hour ahead of UTC on this date, as summer time has not begun.
    clock->setWallTime(QDateTime(QDate(2026, 3, 10), QTime(18, 0), Qt::UTC));
    startWith({panelPlace("Madrid", 40.42, -3.70)});
    EXPECT_FALSE(panel->hasData());
    EXPECT_EQ(panel->fxKind(), WeatherFx::clear);
    // No forecast is there to say whether it is day, so the evening hour has to lead to night.
    EXPECT_FALSE(panel->isDay());
    EXPECT_EQ(panel->gradientTopLeft(), QColor::fromRgba(0xFF030A16));
}

} // namespace
} // namespace tesk::testing
