/*
 * Derives warnings from a forecast's current values with fixed thresholds. alertsFor tests each
 * rule in turn and, for one that holds, alertOf copies the matching table row into a WeatherAlert.
 * The icon glyph is not copied; iconName finds it later by comparing the English title with the
 * table. The enum, the table and the rules are therefore tied together by row order and by title.
 */
#include "weather/weather_alert.h"

#include "weather/weather_data.h"

namespace tesk {

namespace {

// One table row, pointing at string literals that live as long as the program. Titles, texts and
// emoji are UTF-16; the glyph name is plain Latin-1.
struct AlertRow {
    const char16_t *titleEn;
    const char16_t *titleEs;
    const char16_t *textEn;
    const char16_t *textEs;
    // Becomes the severity text "extreme" or "common", which WeatherAlert::isExtreme compares.
    bool extreme;
    const char16_t *emoji;
    const char *glyph;
};

// Each value is an index into kAlerts, so a new or moved alert must change both in the same place,
// or a rule will show another alert's texts.
enum AlertId { Tornado, Hurricane, Fire, Heat, Freeze, Wind, FlashFlood, HeavyRain, Thunderstorm, Pollen };

// In rule order. There is no smoke warning: a rule that would raise one from the
// length of the place's name says nothing about the air, so it is not a rule here.
const AlertRow kAlerts[] = {
    {u"Tornado Warning", u"Alerta de Tornado",
     u"Tornado detected in the area. Seek shelter immediately in an interior room.",
     u"Tornado detectado en el área. Busque refugio inmediatamente en una habitación interior.", true,
     u"\U0001F32A\uFE0F", "tornado"},
    {u"Hurricane Warning", u"Alerta de Huracán",
     u"Dangerous tropical storm/hurricane conditions. High winds and flood danger.",
     u"Condiciones de huracán/tormenta tropical peligrosas. Vientos altos e inundaciones.", true, u"\U0001F300",
     "cyclone"},
    {u"Red Flag Fire Warning", u"Alerta de Incendios",
     u"Critical fire weather conditions. Outdoor burning is strictly prohibited.",
     u"Condiciones críticas de incendio. Prohibida toda quema al aire libre.", true, u"\U0001F525",
     "local_fire_department"},
    {u"Excessive Heat Warning", u"Alerta de Calor Extremo",
     u"Dangerously hot conditions. Drink plenty of fluids and limit outdoor activities.",
     u"Calor extremadamente peligroso. Beba abundante agua y limite salir.", true, u"\U0001F975", "wb_sunny"},
    {u"Freeze Warning", u"Alerta de Helada", u"Freezing temperatures will damage crops and outdoor plumbing.",
     u"Temperaturas bajo cero dañarán cultivos y tuberías externas.", true, u"\U0001F976", "ac_unit"},
    {u"High Wind Advisory", u"Alerta de Vientos Fuertes", u"Strong winds expected. Secure loose outdoor objects.",
     u"Se esperan vientos fuertes. Asegure objetos sueltos en el exterior.", false, u"\U0001F4A8", "air"},
    {u"Flash Flood Warning", u"Alerta de Inundación",
     u"Rapid flooding of low-lying areas. Move to higher ground immediately.",
     u"Inundaciones rápidas en zonas bajas. Diríjase a zonas altas de inmediato.", true, u"\U0001F30A", "waves"},
    {u"Heavy Rain Warning", u"Alerta de Lluvia Fuerte", u"Heavy rainfall accumulating rapidly. Watch for slippery roads.",
     u"Lluvia intensa acumulándose rápido. Cuidado con carreteras resbaladizas.", false, u"\U0001F327\uFE0F",
     "umbrella"},
    {u"Severe Thunderstorm Watch", u"Alerta de Tormenta Eléctrica",
     u"Thunderstorms in the area. Danger of lightning and sudden wind gusts.",
     u"Tormentas en el área. Peligro de rayos y ráfagas repentinas de viento.", false, u"\u26C8\uFE0F", "flash_on"},
    {u"High Pollen Advisory", u"Alerta de Polen Elevado",
     u"High grass and tree pollen counts. Allergy sufferers should keep windows closed.",
     u"Alto nivel de polen de árboles y césped. Se sugiere cerrar ventanas.", false, u"\U0001F33E", "local_florist"},
};

// The braces fill WeatherAlert in its declaration order: both titles, both texts, severity, emoji.
// Reordering those fields would swap texts without a compile error, since all are strings.
WeatherAlert alertOf(AlertId id)
{
    const AlertRow &row = kAlerts[id];
    return {QString::fromUtf16(row.titleEn), QString::fromUtf16(row.titleEs), QString::fromUtf16(row.textEn),
            QString::fromUtf16(row.textEs),  row.extreme ? QStringLiteral("extreme") : QStringLiteral("common"),
            QString::fromUtf16(row.emoji)};
}

} // namespace

// The English title serves as the key, so it must stay unique in the table. An alert whose title
// matches no row gets the general "warning" glyph.
QString WeatherAlert::iconName() const
{
    for (const AlertRow &row : kAlerts)
        if (titleEn == QString::fromUtf16(row.titleEn))
            return QString::fromLatin1(row.glyph);
    return QStringLiteral("warning");
}

// Rules are independent, so several can hold together. With 96 °F, 30 % humidity, wind 30 mph, no
// rain and code 0, the result is Fire, Heat and Wind, in that order. When no rule holds the list
// is empty.
QList<WeatherAlert> WeatherAlert::alertsFor(const WeatherData &data)
{
    const double t = data.tempF;
    const double w = data.windMph;
    const double p = data.precipitation;
    const int h = data.humidity;
    const int c = data.weatherCode;
    QList<WeatherAlert> alerts;
    // Appends at once, so the order of the calls below is the order of the returned list.
    const auto add = [&alerts](bool holds, AlertId id) {
        if (holds)
            alerts << alertOf(id);
    };
    add(c == 99, Tornado);
    add(c >= 95 && w > 40, Hurricane);
    add(t > 88 && h < 35 && w > 12, Fire);
    add(t >= 95, Heat);
    add(t <= 32, Freeze);
    add(w >= 25 && w < 40, Wind);
    // By amount alone this and the next rule exclude each other: 0.15 is heavy rain, 0.16 a flash
    // flood. Code 95 or 96 raises this one at any amount, so 0.10 with code 95 gives both.
    add(p > 0.15 || c == 95 || c == 96, FlashFlood);
    add(p > 0.05 && p <= 0.15, HeavyRain);
    add(c >= 80 && c <= 82, Thunderstorm);
    // The only rule with a closed temperature range: it needs 68 to 84 °F inclusive, almost no
    // rain and humidity below 50.
    add(t >= 68 && t <= 84 && p < 0.01 && h < 50, Pollen);
    return alerts;
}

} // namespace tesk
