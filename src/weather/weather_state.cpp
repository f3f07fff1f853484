/*
 * Holds the saved places, the active one, their forecasts and the two display flags, and keeps
 * preferences and listeners in step with them. init loads the stored state and holds back
 * goOnline, which starts the periodic refresh and the first requests, until the terms are
 * accepted. Forecasts arrive through fetchWeather and are kept in m_weather by rounded
 * coordinates. The coroutines hold a QPointer to the object and test it after a wait, because the
 * object may be destroyed in between.
 */
#include "weather/weather_state.h"

#include "shell/app/terms_service.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "weather/weather_service.h"
#include "weather/weather_shell_feed.h"

#include <QJSEngine>
#include <QPointer>
#include <QSet>

#include <algorithm>

#include <cmath>

namespace tesk {

namespace {
// A task with no work, because the operation in refreshAll must return one even when the object is
// gone.
QCoro::Task<> nothingToRefresh()
{
    co_return;
}
} // namespace

WeatherState::WeatherState(QObject *parent) : QObject(parent) {}

WeatherState::~WeatherState()
{
    // Harmless when no wait was ever set up: disconnecting an empty connection just returns false.
    QObject::disconnect(m_consentWait);
}

// Created on first use and never deleted, so no destructor runs at exit. The shell feed is
// attached before a caller gets the object, and so before init can emit loaded.
WeatherState &WeatherState::instance()
{
    static WeatherState *provider = [] {
        auto *created = new WeatherState(nullptr);
        WeatherShellFeed::follow(*created);
        return created;
    }();
    return *provider;
}

WeatherState *WeatherState::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine could take ownership of the object and delete it with itself,
    // while C++ code still uses the shared instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

// Any stored version above 0 counts as accepted; a missing key reads as 0.
bool WeatherState::termsAccepted()
{
    return Preferences::instance().getInt(TermsService::kAcceptedVersionKey, 0) > 0;
}

// Runs once, as the flag is set before the first wait. Stored places and flags are announced even
// without accepted terms; only the requests are held back.
QCoro::Task<> WeatherState::init()
{
    if (m_initialized)
        co_return;
    m_initialized = true;
    loadFromPrefs();
    emit loaded();
    if (termsAccepted()) {
        co_await goOnline();
        co_return;
    }
    // The terms tell the user that the approximate place is sent: nothing is asked
    // before they are accepted. This step then runs at their acceptance.
    QPointer<WeatherState> self(this);
    m_consentWait = connect(&Preferences::instance(), &Preferences::changed, this, [self](const QString &key) {
        if (!self || key != TermsService::kAcceptedVersionKey || !termsAccepted())
            return;
        // Disconnected at the first acceptance, so a later change of the same key doesn't come
        // back here.
        QObject::disconnect(self->m_consentWait);
        detach(self->goOnline(), "weather: first refresh");
    });
}

// Detection runs only when no place is stored; otherwise the stored ones are refreshed. The flag
// is set before any wait, so a second call can't create another timer.
QCoro::Task<> WeatherState::goOnline()
{
    if (m_online)
        co_return;
    m_online = true;
    // The periodic refresh runs from now on, however the first one ends.
    m_refreshTimer = Clock::instance().createTimer(this);
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] { detach(refreshAll(), "weather: refresh"); });
    m_refreshTimer->start(kRefreshIntervalMs);
    if (!m_places.isEmpty())
        co_await refreshAll();
    else
        co_await detectAndAddCurrentLocation();
}

void WeatherState::dispose()
{
    if (m_refreshTimer)
        m_refreshTimer->stop();
}

bool WeatherState::isRefreshScheduled() const
{
    return m_refreshTimer && m_refreshTimer->isActive();
}

// nullopt means either that no place is active or that its forecast hasn't arrived.
std::optional<WeatherData> WeatherState::currentWeather() const
{
    if (!m_active)
        return std::nullopt;
    return weatherFor(*m_active);
}

// Matches by the two-decimal key, not by exact coordinates: latitude 40.416 finds what was stored
// for 40.42 when the longitudes round alike.
std::optional<WeatherData> WeatherState::weatherFor(const WeatherLocation &place) const
{
    if (const WeatherData *data = m_weather.find(place.key()))
        return *data;
    return std::nullopt;
}

int WeatherState::userLocationCount() const
{
    return int(std::count_if(m_places.cbegin(), m_places.cend(),
                             [](const WeatherLocation &place) { return !place.isAutoDetected; }));
}

bool WeatherState::isSaved(const WeatherLocation &place) const
{
    return std::any_of(m_places.cbegin(), m_places.cend(),
                       [&place](const WeatherLocation &saved) { return saved.sameCoordinates(place); });
}

void WeatherState::toggleTemperatureUnit()
{
    m_useFahrenheit = !m_useFahrenheit;
    emit changed();
    Preferences::instance().setBool(kUseFahrenheitKey, m_useFahrenheit);
}

void WeatherState::toggleHourFormat()
{
    m_use24h = !m_use24h;
    emit changed();
    Preferences::instance().setBool(kUse24hKey, m_use24h);
}

void WeatherState::setActiveLocation(const WeatherLocation &place)
{
    m_active = place;
    emit changed();
    saveToPrefs();
}

// False means refused, by the user limit or by a saved place nearby. True means the place was
// added, even if its forecast then failed.
QCoro::Task<bool> WeatherState::addLocation(WeatherLocation place)
{
    if (!place.isAutoDetected && !canAddUserLocation())
        co_return false;
    // Looser than the exact match used for removal: the same city can come from the search and
    // from detection with slightly different coordinates, and would otherwise be listed twice.
    const bool nearSaved = std::any_of(m_places.cbegin(), m_places.cend(), [&place](const WeatherLocation &saved) {
        return std::fabs(saved.latitude - place.latitude) < kSamePlaceDegrees
               && std::fabs(saved.longitude - place.longitude) < kSamePlaceDegrees;
    });
    if (nearSaved)
        co_return false;
    QPointer<WeatherState> self(this);
    m_places << place;
    emit changed();
    // Stored before its forecast is asked for, which can take half a minute.
    saveToPrefs();
    co_await fetchWeather(place);
    if (!self)
        co_return true;
    // Tested only after the wait, since another place may have become active, or this one been
    // removed, in the meantime.
    if (!m_active && isSaved(place)) {
        m_active = place;
        emit changed();
        saveToPrefs();
    }
    co_return true;
}

void WeatherState::removeLocation(const WeatherLocation &place)
{
    m_places.removeIf([&place](const WeatherLocation &saved) { return saved.sameCoordinates(place); });
    m_weather.remove(place.key());
    // When the active place goes, the first remaining one takes over, or none if the list is now
    // empty.
    if (m_active && m_active->sameCoordinates(place))
        m_active = m_places.isEmpty() ? std::nullopt : std::optional<WeatherLocation>(m_places.first());
    saveToPrefs();
    emit changed();
}

// Alerts are worked out on demand from each stored forecast, not just the active place's. That is
// why removing a place must also remove its entry in m_weather.
QList<WeatherAlert> WeatherState::activeAlerts() const
{
    QList<WeatherAlert> alerts;
    for (const auto &[key, data] : m_weather)
        alerts << data.alerts();
    return alerts;
}

bool WeatherState::hasExtremeWeatherAlert() const
{
    const QList<WeatherAlert> alerts = activeAlerts();
    return std::any_of(alerts.cbegin(), alerts.cend(), [](const WeatherAlert &alert) { return alert.isExtreme(); });
}

// The operation captures a QPointer instead of `this`, so it does nothing if it starts after the
// object is gone.
QCoro::Task<> WeatherState::refreshAll()
{
    QPointer<WeatherState> self(this);
    std::function<QCoro::Task<>()> operation = [self] { return self ? self->refreshPlaces() : nothingToRefresh(); };
    return m_refresh.run(std::move(operation));
}

QCoro::Task<> WeatherState::refreshPlaces()
{
    QPointer<WeatherState> self(this);
    // The places as they are now, one after another; a place removed meanwhile is skipped.
    const QList<WeatherLocation> places = m_places;
    for (const WeatherLocation &place : places) {
        if (!self)
            co_return;
        if (!isSaved(place))
            continue;
        co_await fetchWeather(place);
    }
}

// The terms are checked at each fetch, so a place added before acceptance is stored but nothing is
// sent. When a fetch fails, the previous forecast stays and no change is announced.
QCoro::Task<> WeatherState::fetchWeather(WeatherLocation place)
{
    if (!termsAccepted())
        co_return;
    QPointer<WeatherState> self(this);
    std::optional<WeatherData> data = co_await WeatherService::instance().fetchCurrent(place);
    // A place removed while its forecast was on the way keeps nothing (its alerts would
    // still mark the sidebar).
    if (!self || !data || !isSaved(place))
        co_return;
    m_weather.insert(place.key(), std::move(*data));
    emit changed();
}

QCoro::Task<> WeatherState::detectAndAddCurrentLocation()
{
    QPointer<WeatherState> self(this);
    emit changed();
    const std::optional<WeatherLocation> place = co_await WeatherService::instance().detectLocationByIp();
    if (!self)
        co_return;
    if (place) {
        // Put first, made active and saved before the forecast is asked for, so the place is kept
        // even if that request fails.
        m_places.insert(0, *place);
        m_active = *place;
        saveToPrefs();
        co_await fetchWeather(*place);
        if (!self)
            co_return;
    }
    emit changed();
}

// Loops over a copy because removeLocation alters m_places while still using the reference it was
// given; an element of the live list would not survive that.
void WeatherState::removeSavedPlaces()
{
    const QList<WeatherLocation> saved = m_places;
    for (const WeatherLocation &place : saved)
        if (!place.isAutoDetected)
            removeLocation(place);
}

// The device's own place and the choice of active place stay out of the payload. applyRemote reads
// these same three members.
Json WeatherState::exportPayload() const
{
    Json locations = Json::array();
    for (const WeatherLocation &place : m_places)
        if (!place.isAutoDetected)
            locations.push_back(place.toJson());
    Json payload = Json::object();
    payload["locations"] = std::move(locations);
    payload["useFahrenheit"] = m_useFahrenheit;
    payload["use24h"] = m_use24h;
    return payload;
}

// Merges places by adding only: none is removed or replaced, whichever side is newer, and
// `remoteIsNewer` decides just the two flags. No forecast is fetched here; added places get theirs
// from a later refresh.
QCoro::Task<> WeatherState::applyRemote(Json payload, bool remoteIsNewer)
{
    if (!payload.is_object())
        co_return;
    QSet<QString> keys;
    for (const WeatherLocation &place : m_places)
        keys.insert(place.key());
    bool changedAnything = false;
    const auto locations = payload.find("locations");
    if (locations != payload.end() && locations->is_array()) {
        for (const Json &element : *locations) {
            if (m_places.size() >= kMaxSyncedLocations)
                break;
            std::optional<WeatherLocation> place = WeatherLocation::fromJson(element);
            // Latitudes 40.416 and 40.419 both round to 40.42, so with equal longitudes the second
            // is skipped. Keys of added places join the set, which also catches duplicates within
            // the payload.
            if (!place || keys.contains(place->key()))
                continue;
            // The device's own place is never synced: whatever comes in is the user's.
            place->isAutoDetected = false;
            keys.insert(place->key());
            m_places << *place;
            changedAnything = true;
        }
    }
    if (remoteIsNewer) {
        const auto takeFlag = [&payload, &changedAnything](const char *key, bool &flag) {
            const auto it = payload.find(key);
            if (it != payload.end() && it->is_boolean() && it->get<bool>() != flag) {
                flag = it->get<bool>();
                changedAnything = true;
            }
        };
        takeFlag("useFahrenheit", m_useFahrenheit);
        takeFlag("use24h", m_use24h);
    }
    if (!changedAnything)
        co_return;
    if (!m_active && !m_places.isEmpty())
        m_active = m_places.first();
    saveToPrefs();
    emit changed();
}

// Emits nothing itself; init does that afterwards. The flags are read first, so they apply even
// when the list of places is missing or unreadable.
void WeatherState::loadFromPrefs()
{
    const Preferences &store = Preferences::instance();
    m_useFahrenheit = store.getBool(kUseFahrenheitKey, true);
    m_use24h = store.getBool(kUse24hKey, true);
    const std::optional<QString> stored = store.getString(kLocationsKey);
    if (!stored)
        return;
    const std::optional<Json> array = json::parse(stored->toUtf8());
    if (!array || !array->is_array())
        return;
    // A stored element that cannot be read is skipped, not the places after it; the
    // stored index still names a stored position.
    m_places.clear();
    QList<int> storedPositions;
    for (size_t i = 0; i < array->size(); ++i)
        if (std::optional<WeatherLocation> place = WeatherLocation::fromJson((*array)[i])) {
            m_places << *place;
            storedPositions << int(i);
        }
    if (m_places.isEmpty())
        return;
    // Say four elements are stored, the one at 1 is unreadable and the index is 2: the kept
    // positions are 0, 2 and 3, so `chosen` becomes 1, the place stored at 2. If the wanted
    // element is unreadable, the next readable one is taken, or the last place when none follows.
    const int wanted = int(qBound<qint64>(0, store.getInt(kActiveIndexKey, 0), qint64(array->size()) - 1));
    qsizetype chosen = m_places.size() - 1;
    for (qsizetype i = 0; i < storedPositions.size(); ++i)
        if (storedPositions[i] >= wanted) {
            chosen = i;
            break;
        }
    m_active = m_places[chosen];
}

void WeatherState::saveToPrefs() const
{
    Json array = Json::array();
    for (const WeatherLocation &place : m_places)
        array.push_back(place.toJson());
    // indexOf compares all fields and gives -1 for an active place that isn't in the list; the
    // clamp turns that into 0, the first place.
    qsizetype activeIndex = m_active ? m_places.indexOf(*m_active) : 0;
    activeIndex = std::clamp<qsizetype>(activeIndex, 0, kMaxStoredIndex);
    Preferences &store = Preferences::instance();
    store.setString(kLocationsKey, QString::fromUtf8(json::dump(array)));
    store.setInt(kActiveIndexKey, activeIndex);
    store.setBool(kUse24hKey, m_use24h);
    store.setBool(kUseFahrenheitKey, m_useFahrenheit);
}

} // namespace tesk
