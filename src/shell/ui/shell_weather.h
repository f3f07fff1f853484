#pragma once

#include <QObject>
#include <QString>

#include <optional>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tesk {

// What the shell shows of the weather section: the current weather of the active place,
// the unit and clock flags and the alerts. The weather provider keeps it up to date
// (WeatherShellFeed, in the weather library); before the provider's first state, and
// where there is no provider (tests, tools), there is no forecast, no alert, and both
// flags are on, as the provider starts.
class ShellWeather : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    Q_PROPERTY(QString conditionEmoji READ conditionEmoji NOTIFY changed)
    Q_PROPERTY(QString conditionIcon READ conditionIcon NOTIFY changed)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY changed)
    Q_PROPERTY(bool use24h READ use24h NOTIFY changed)
    Q_PROPERTY(bool hasAlerts READ hasAlerts NOTIFY changed)
    Q_PROPERTY(bool hasExtremeAlert READ hasExtremeAlert NOTIFY changed)
public:
    // Both temperatures as the forecast gives them: converting one into the other
    // before rounding could land on the other side of a half.
    struct Current {
        double temperatureFahrenheit = 0;
        double temperatureCelsius = 0;
        QString conditionEmoji;
        QString conditionIcon; // the icon font's glyph name the pill draws
    };

    explicit ShellWeather(QObject *parent);
    static ShellWeather &instance();
    static ShellWeather *create(QQmlEngine *, QJSEngine *);

    bool hasCurrent() const { return m_current.has_value(); }
    QString conditionEmoji() const { return m_current ? m_current->conditionEmoji : QString(); }
    QString conditionIcon() const { return m_current ? m_current->conditionIcon : QString(); }
    // The temperature in the unit of the Fahrenheit flag, rounded (halves away from
    // zero), followed by "°F" or "°C".
    QString temperatureText() const;
    bool use24h() const { return m_use24h; }
    bool useFahrenheit() const { return m_useFahrenheit; }
    bool hasAlerts() const { return m_alerts > 0; }
    bool hasExtremeAlert() const { return m_extreme; }

    void setCurrent(std::optional<Current> current);
    void setFlags(bool useFahrenheit, bool use24h);
    void setAlerts(int count, bool anyExtreme);

signals:
    void changed();

private:
    std::optional<Current> m_current;
    bool m_useFahrenheit = true;
    bool m_use24h = true;
    int m_alerts = 0;
    bool m_extreme = false;
};

} // namespace tesk
