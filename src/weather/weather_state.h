#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/containers/ordered_map.h"
#include "weather/weather_alert.h"
#include "weather/weather_data.h"
#include "weather/weather_location.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace tesk {

class ClockTimer;

// The weather state of the process: the saved places (the device's own place, found by
// its public address, and up to five the user added), the latest forecast of each, the
// active place, and the temperature unit and clock format of the weather screens. Kept
// in the preference store; every place is refreshed every 30 minutes. Nothing goes out
// before the terms of use are accepted: they tell the user that the approximate place
// is sent. Change-notifying: `changed` after every change of places, flags or forecasts.
class WeatherState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool useFahrenheit READ useFahrenheit NOTIFY changed)
    Q_PROPERTY(bool use24h READ use24h NOTIFY changed)
    Q_PROPERTY(bool hasWeatherAlerts READ hasWeatherAlerts NOTIFY changed)
    Q_PROPERTY(bool hasExtremeWeatherAlert READ hasExtremeWeatherAlert NOTIFY changed)
public:
    static constexpr int kMaxUserLocations = 5;
    // A synced payload adds places only while fewer than this many are saved.
    static constexpr int kMaxSyncedLocations = 20;
    static constexpr qint64 kRefreshIntervalMs = 1'800'000;
    static constexpr int kMaxStoredIndex = 999;
    // Places closer than this in both coordinates count as one.
    static constexpr double kSamePlaceDegrees = 0.1;

    static inline const QString kUseFahrenheitKey = QStringLiteral("tesk_weather_use_f");
    static inline const QString kUse24hKey = QStringLiteral("tesk_weather_use_24h");
    static inline const QString kLocationsKey = QStringLiteral("tesk_weather_locations_v1");
    static inline const QString kActiveIndexKey = QStringLiteral("tesk_weather_active_idx");

    // A provider of its own (tests); the program uses instance().
    explicit WeatherState(QObject *parent);
    ~WeatherState() override;

    static WeatherState &instance();
    static WeatherState *create(QQmlEngine *, QJSEngine *);

    // Loads the stored state; once the terms are accepted (at once, or when they are),
    // refreshes the saved places or, with none, looks the device's place up, and keeps
    // refreshing every 30 minutes. Completes after the first refresh, or at once while
    // the terms wait. Once per provider.
    QCoro::Task<> init();

    QList<WeatherLocation> savedLocations() const { return m_places; }
    std::optional<WeatherLocation> activeLocation() const { return m_active; }
    std::optional<WeatherData> currentWeather() const;
    std::optional<WeatherData> weatherFor(const WeatherLocation &place) const;
    bool useFahrenheit() const { return m_useFahrenheit; }
    bool use24h() const { return m_use24h; }
    int userLocationCount() const;
    bool canAddUserLocation() const { return userLocationCount() < kMaxUserLocations; }
    bool isActive(const WeatherLocation &place) const { return m_active && m_active->sameCoordinates(place); }

    // Each flips its flag, notifies, and stores only its own key.
    void toggleTemperatureUnit();
    void toggleHourFormat();
    void setActiveLocation(const WeatherLocation &place);
    // False when refused: a sixth user place, or one within 0.1 degree of a saved one.
    QCoro::Task<bool> addLocation(WeatherLocation place);
    // Removes every place with exactly these coordinates and its forecast; the first
    // remaining place becomes active when the active one went. Stored at once.
    void removeLocation(const WeatherLocation &place);

    // The alerts of every stored forecast, places in the order they first got one.
    QList<WeatherAlert> activeAlerts() const;
    bool hasWeatherAlerts() const { return !activeAlerts().isEmpty(); }
    bool hasExtremeWeatherAlert() const;

    // The sync payload of the scope "weather_places": the user's places and both flags.
    Json exportPayload() const;
    // Merges a synced payload: places with new keys are appended (never removed), the
    // flags taken only when the remote row is newer. A merge that changes nothing
    // neither stores nor notifies.
    QCoro::Task<> applyRemote(Json payload, bool remoteIsNewer);
    // Removes every place the user saved (the device's own detected place stays):
    // another cloud account's places are about to come in.
    void removeSavedPlaces();

    // Stops the periodic refresh.
    void dispose();
    bool isRefreshScheduled() const;

signals:
    void changed();
    // The stored state was read (the shell shows the stored flags from then on).
    void loaded();

private:
    static bool termsAccepted();
    QCoro::Task<> goOnline();
    QCoro::Task<> refreshAll();
    QCoro::Task<> refreshPlaces();
    QCoro::Task<> fetchWeather(WeatherLocation place);
    QCoro::Task<> detectAndAddCurrentLocation();
    bool isSaved(const WeatherLocation &place) const;
    void loadFromPrefs();
    void saveToPrefs() const;

    QList<WeatherLocation> m_places;
    OrderedMap<QString, WeatherData> m_weather;
    std::optional<WeatherLocation> m_active;
    bool m_useFahrenheit = true;
    bool m_use24h = true;
    bool m_initialized = false;
    bool m_online = false;
    ClockTimer *m_refreshTimer = nullptr;
    SingleFlight<> m_refresh;
    QMetaObject::Connection m_consentWait;
};

} // namespace tesk
