#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

namespace tesk {

// The performance switch for weak devices: while it is on, programme guides keep 48
// hours ahead instead of seven days, and switching it on shrinks the guide in memory
// at once. Stored under "iptv_performance_mode_v1". UI thread only.
class IptvPerformanceSettings : public QObject {
    Q_OBJECT
public:
    static QString preferenceKey() { return QStringLiteral("iptv_performance_mode_v1"); }
    static constexpr int kWindowHoursOn = 48;
    static constexpr int kWindowHoursOff = 168;

    // The process-wide setting, created on first use.
    static IptvPerformanceSettings &instance();
    explicit IptvPerformanceSettings(QObject *parent);

    bool enabled() const { return m_enabled; }
    bool initialized() const { return m_initialized; }
    // The guide window ahead, in hours: 48 while on, 168 while off.
    int guideWindowHours() const { return m_enabled ? kWindowHoursOn : kWindowHoursOff; }

    // The first call reads the switch (writing the device default, off, when it is
    // missing) and notifies; later calls do nothing.
    QCoro::Task<> init();
    // Changes and stores the switch; switching on trims the shared guide to 48 hours.
    QCoro::Task<> setEnabled(bool value);

signals:
    void changed();

private:
    static bool defaultForDevice() { return false; }

    bool m_enabled = false;
    bool m_initialized = false;
};

} // namespace tesk
