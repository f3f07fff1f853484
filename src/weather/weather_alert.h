#pragma once

#include <QList>
#include <QString>

namespace tesk {

struct WeatherData;

// A warning derived from a forecast's current values by fixed rules (no warning
// service is asked). The texts are shown as they stand, English or Spanish by the
// interface language.
struct WeatherAlert {
    QString titleEn;
    QString titleEs;
    QString textEn;
    QString textEs;
    QString severity; // "extreme" or "common"
    QString emoji;

    bool isExtreme() const { return severity == QLatin1String("extreme"); }
    // The icon font's glyph name the views draw beside the title.
    QString iconName() const;
    bool operator==(const WeatherAlert &other) const = default;

    // The alerts of `data`, in rule order, each rule at most once. Thresholds are in
    // the record's units (°F, mph, inches, percent).
    static QList<WeatherAlert> alertsFor(const WeatherData &data);
};

} // namespace tesk
