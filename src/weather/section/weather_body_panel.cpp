/*
 * Runs the body of the weather section: it turns the provider's state into the dashboard, alerts
 * and places the view reads, and turns keys and taps into calls on the provider. A provider
 * change, a clock tick or a language change runs refresh(), which rebuilds that data and emits
 * changed(). One index, m_selectedRow, covers all rows: the saved places first, then add,
 * temperature unit and hour format. An open search takes over the keys, and row taps are ignored
 * until it closes.
 */
#include "weather/section/weather_body_panel.h"

#include "shell/app/app_root.h"
#include "shell/device/device_profile.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "shell/navigation/nav_following.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "weather/section/weather_hero_clock.h"
#include "weather/weather_state.h"
#include "weather/weather_service.h"

namespace tesk {

WeatherBodyPanel::WeatherBodyPanel(QObject *parent) : WeatherBodyPanel(Services{}, parent) {}

WeatherBodyPanel::WeatherBodyPanel(Services services, QObject *parent)
    : KeyController(parent), m_services(std::move(services))
{
    // A caller may supply its own search; otherwise the weather service answers.
    if (!m_services.searchCities)
        m_services.searchCities = [](QString query) { return WeatherService::instance().searchCities(std::move(query)); };
    m_clock = new WeatherHeroClock(this);
    m_holdTimer = Clock::instance().createTimer(this);
    m_holdTimer->setSingleShot(true);
    connect(m_holdTimer, &ClockTimer::timeout, this, &WeatherBodyPanel::onHoldFired);
    connect(&provider(), &WeatherState::changed, this, &WeatherBodyPanel::refresh);
    connect(m_clock, &WeatherHeroClock::ticked, this, &WeatherBodyPanel::refresh);
    // Only announced, without a refresh: usesTouch() asks the device profile on each read, so
    // nothing stored here goes stale.
    connect(&DeviceProfile::instance(), &DeviceProfile::changed, this, &WeatherBodyPanel::changed);
    if (AppRoot *root = AppRoot::instance())
        if (auto *languages = root->services().find<LanguageController>())
            connect(languages, &LanguageController::changed, this, &WeatherBodyPanel::refresh);
    // Comes after m_clock is created, since refresh() takes the time from it, and fills the data
    // before a view can read it.
    refresh();
}

WeatherBodyPanel::~WeatherBodyPanel() = default;

// Looked up on each call: the provider handed in wins, otherwise the shared one is used.
WeatherState &WeatherBodyPanel::provider() const
{
    return m_services.provider ? *m_services.provider : WeatherState::instance();
}

// Null when no host was handed in and there is no application root; showSnack() then drops its
// message.
SnackBarHost *WeatherBodyPanel::snackBars() const
{
    if (m_services.snackBars)
        return m_services.snackBars;
    return AppRoot::instance() ? AppRoot::instance()->snackBars() : nullptr;
}

QString WeatherBodyPanel::language() const
{
    if (AppRoot *root = AppRoot::instance())
        if (auto *languages = root->services().find<LanguageController>())
            return languages->locale();
    return AppStrings::currentLocale();
}

void WeatherBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &WeatherBodyPanel::onNavChanged))
        return;
    emit navChanged();
    // Called by hand because the new controller may already be on the body layer, in which case no
    // later change would ask for the focus.
    onNavChanged();
}

void WeatherBodyPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    emit changed();
}

bool WeatherBodyPanel::bodyFocused() const
{
    // Without a controller the body counts as unfocused, so handleKey() declines every key; taps
    // do not depend on this.
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

int WeatherBodyPanel::placeCount() const
{
    return int(provider().savedLocations().size());
}

bool WeatherBodyPanel::usesTouch() const
{
    return DeviceProfile::instance().usesTouch();
}

void WeatherBodyPanel::refresh()
{
    const WeatherState &weather = provider();
    const std::optional<WeatherData> data = weather.currentWeather();
    const QString lang = language();
    // Read once, so the day guess and the dashboard of one refresh share the same moment.
    const QDateTime now = m_clock->now().toLocalTime();
    m_hasData = data.has_value();
    m_fx = data ? weatherFxFromCondition(data->conditionEs) : WeatherFx::clear;
    // Without a forecast, day is guessed from the local hour: 6:00 to 17:59.
    m_isDay = data ? data->isDay : (now.time().hour() >= 6 && now.time().hour() < 18);
    m_dashboard = data ? WeatherDashboard::of(*data, weather.useFahrenheit(), weather.use24h(), lang, now)
                       : WeatherDashboard();
    m_alerts.clear();
    // Alert texts are Spanish only when the locale is exactly "es"; any other value gets the
    // English ones.
    if (data)
        for (const WeatherAlert &alert : data->alerts())
            m_alerts << QVariantMap{
                    {QStringLiteral("iconName"), alert.iconName()},
                    {QStringLiteral("title"), (lang == u"es" ? alert.titleEs : alert.titleEn).toUpper()},
                    {QStringLiteral("text"), lang == u"es" ? alert.textEs : alert.textEn},
                    {QStringLiteral("extreme"), alert.isExtreme()}};
    m_places.clear();
    for (const WeatherLocation &place : weather.savedLocations()) {
        // A place without a forecast is still listed, with an empty icon and temperature and
        // hasForecast false, so list positions keep matching the saved places that onOk() indexes.
        const std::optional<WeatherData> forecast = weather.weatherFor(place);
        m_places << QVariantMap{
                {QStringLiteral("name"), place.name},
                {QStringLiteral("detail"),
                 place.region.isEmpty() ? QString() : place.region + QStringLiteral(" \u00B7 ") + place.country},
                {QStringLiteral("iconName"), forecast ? forecast->iconName() : QString()},
                {QStringLiteral("temperature"), forecast ? forecast->temp(weather.useFahrenheit()) : QString()},
                {QStringLiteral("hasForecast"), forecast.has_value()},
                {QStringLiteral("active"), weather.isActive(place)},
                {QStringLiteral("automatic"), place.isAutoDetected}};
    }
    // The list may have shrunk since the last refresh. With 3 places the last row is 5, so a
    // selection of 6 comes back to 5; with no places rows 0 to 2 remain.
    m_selectedRow = qBound(0, m_selectedRow, placeCount() + 2);
    emit changed();
}

QString WeatherBodyPanel::loadingText() const
{
    return AppStrings::tr(QStringLiteral("Cargando clima..."));
}

QVariantMap WeatherBodyPanel::hero() const
{
    return {{QStringLiteral("name"), m_dashboard.placeName},       {QStringLiteral("date"), m_dashboard.date},
            {QStringLiteral("temperature"), m_dashboard.temperature}, {QStringLiteral("iconName"), m_dashboard.iconName},
            {QStringLiteral("condition"), m_dashboard.condition},   {QStringLiteral("feelsLike"), m_dashboard.feelsLike},
            {QStringLiteral("clock"), m_dashboard.clock}};
}

QString WeatherBodyPanel::placesHeader() const
{
    return AppStrings::tr(QStringLiteral("Mis ubicaciones")) + QStringLiteral(" (")
           + QString::number(provider().userLocationCount()) + QLatin1Char('/')
           + QString::number(WeatherState::kMaxUserLocations) + QLatin1Char(')');
}

bool WeatherBodyPanel::addEnabled() const
{
    return provider().canAddUserLocation();
}

QString WeatherBodyPanel::addText() const
{
    if (addEnabled())
        return AppStrings::tr(QStringLiteral("Añadir ubicación"));
    return AppStrings::tr(QStringLiteral("Máximo")) + QLatin1Char(' ')
           + QString::number(WeatherState::kMaxUserLocations) + QLatin1Char(' ')
           + AppStrings::tr(QStringLiteral("ubicaciones"));
}

QString WeatherBodyPanel::unitText() const
{
    return AppStrings::tr(QStringLiteral("Temperatura:")) + QLatin1Char(' ')
           + (provider().useFahrenheit() ? QStringLiteral("Fahrenheit") : QStringLiteral("Celsius"));
}

QString WeatherBodyPanel::formatText() const
{
    return AppStrings::tr(QStringLiteral("Formato de hora:")) + QLatin1Char(' ')
           + (provider().use24h() ? AppStrings::tr(QStringLiteral("24 Horas")) : AppStrings::tr(QStringLiteral("12 Horas")));
}

QString WeatherBodyPanel::hintText() const
{
    return AppStrings::tr(QStringLiteral("↑↓ navegar   OK seleccionar   mantén OK borrar"));
}

bool WeatherBodyPanel::handleKey(const KeyInput &input)
{
    using Action = KeyInput::Action;
    if (!bodyFocused())
        return false;
    // The open search gets every key, OK included, so the hold logic below does not run meanwhile.
    if (m_search)
        return m_search->handleKey(input);
    // OK acts on release, because a press may still become a hold. Released before kHoldMs, it
    // runs onOk(); held longer, the timer deletes the selected place and the release does nothing
    // more. Every phase of the key is consumed, and only a press starts the timer.
    if (input.action == Action::Ok) {
        if (input.isDown()) {
            m_okDown = true;
            m_holdFired = false;
            m_holdTimer->stop();
            m_holdTimer->start(kHoldMs);
        } else if (input.phase == KeyInput::Phase::Up && m_okDown) {
            // Only the release of this panel's own press acts: the release of the OK
            // that opened the section from the menu must not open the search.
            m_holdTimer->stop();
            // Cleared before onOk(), which may open the search: from then on releases go there and
            // could no longer reset it.
            m_okDown = false;
            if (!m_holdFired)
                onOk();
            m_holdFired = false;
        }
        return true;
    }
    if (!input.isDownOrRepeat())
        return false;
    // Three fixed rows follow the places: with 2 places, rows 0 and 1 are places, 2 is add, 3 the
    // unit and 4 the hour format.
    const int lastRow = placeCount() + 2;
    switch (input.action) {
    case Action::Down:
        if (m_selectedRow < lastRow) {
            ++m_selectedRow;
            emit changed();
        }
        return true;
    case Action::Up:
        // Going up from the first row leaves the list: the selection stays and the navigation is
        // asked to reveal its chrome.
        if (m_selectedRow == 0) {
            if (m_nav)
                m_nav->revealChrome();
        } else {
            --m_selectedRow;
            emit changed();
        }
        return true;
    case Action::Left:
        if (m_nav)
            m_nav->exitToMenu();
        return true;
    case Action::Right:
        return true;
    default:
        break;
    }
    // These keys are matched by key code and delete at once, without a hold.
    if (input.key == Qt::Key_F4 || input.key == Qt::Key_AudioRewind) {
        deleteSelected();
        return true;
    }
    return false;
}

void WeatherBodyPanel::tapRow(int row)
{
    // The bounds are those of the key navigation. A valid tap selects the row and acts on it
    // immediately, with no hold to delete.
    if (row < 0 || row > placeCount() + 2 || m_search)
        return;
    m_selectedRow = row;
    emit changed();
    onOk();
}

void WeatherBodyPanel::onHoldFired()
{
    // Tells the coming release that the press is used up; otherwise it would also run onOk() on
    // whatever row is selected after the deletion.
    m_holdFired = true;
    deleteSelected();
}

void WeatherBodyPanel::onOk()
{
    WeatherState &weather = provider();
    const QList<WeatherLocation> places = weather.savedLocations();
    const int n = int(places.size());
    if (m_selectedRow < n)
        weather.setActiveLocation(places[m_selectedRow]);
    else if (m_selectedRow == n) {
        // At the limit the row does nothing; addText() then shows the maximum in place of the
        // invitation to add.
        if (weather.canAddUserLocation())
            openSearch();
    } else if (m_selectedRow == n + 1)
        weather.toggleTemperatureUnit();
    else if (m_selectedRow == n + 2)
        weather.toggleHourFormat();
}

void WeatherBodyPanel::deleteSelected()
{
    WeatherState &weather = provider();
    const QList<WeatherLocation> places = weather.savedLocations();
    // The add, unit and format rows have nothing to delete, so a hold on them is ignored without a
    // message.
    if (m_selectedRow < 0 || m_selectedRow >= places.size())
        return;
    // A copy, because the name is still needed for the message after the place has left the list.
    const WeatherLocation place = places[m_selectedRow];
    if (place.isAutoDetected) {
        showSnack(AppStrings::tr(QStringLiteral("No se puede borrar la ubicación automática")));
        return;
    }
    weather.removeLocation(place);
    const int remaining = placeCount();
    // The selection keeps its number, so it lands on the place that moved up. Deleting the last of
    // 3 places leaves row 2 with 2 places remaining, which is now the add row, with kMaxRow as the
    // upper bound.
    if (m_selectedRow >= remaining)
        m_selectedRow = qMin(remaining, kMaxRow);
    emit changed();
    showSnack(AppStrings::tr(QStringLiteral("Ubicación eliminada:")) + QLatin1Char(' ') + place.name);
}

void WeatherBodyPanel::openSearch()
{
    if (m_search)
        return;
    // The callback may outlive this panel; the guarded pointer turns such a late call into
    // nothing.
    QPointer<WeatherBodyPanel> self(this);
    m_search = new WeatherSearchPanel(&provider(), snackBars(), m_services.searchCities,
                                      [self] {
                                          if (self)
                                              self->closeSearch();
                                      },
                                      this);
    emit changed();
}

void WeatherBodyPanel::closeSearch()
{
    if (!m_search)
        return;
    // Deletion waits for the event loop because the search itself may be calling through its close
    // callback; deleting it here would destroy an object whose code is still running.
    m_search->deleteLater();
    // Cleared at once, so keys and taps reach the rows again before the deletion happens.
    m_search = nullptr;
    emit changed();
}

void WeatherBodyPanel::showSnack(const QString &text) const
{
    if (SnackBarHost *host = snackBars())
        host->show(text, kSnackMs);
}

} // namespace tesk
