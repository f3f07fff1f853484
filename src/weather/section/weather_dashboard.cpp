/*
 * Turns one forecast into the finished strings and lists that the weather screen shows.
 * WeatherDashboard::of does the work in a single pass over the hero, the chips, the hourly rail
 * and the daily panel, and keeps nothing between calls, so a change of unit, clock format,
 * language or minute needs a new call. Labels come from AppStrings or from the small language
 * tables here, while dates and times go through one fixed United States locale.
 */
#include "weather/section/weather_dashboard.h"

#include "platform/i18n/app_strings.h"
#include "weather/weather_codes.h"

#include <QLocale>

namespace tesk {

namespace {

// Built on first use and then shared, so the text does not follow the system's locale.
const QLocale &usEnglish()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString unitOf(bool useFahrenheit)
{
    return useFahrenheit ? QStringLiteral("°F") : QStringLiteral("°C");
}

// Takes Fahrenheit whatever the unit shown, so a Celsius value passed in would be converted twice.
// No unit is added: 68 gives "68", or "20" in Celsius.
QString degrees(double fahrenheit, bool useFahrenheit)
{
    return WeatherData::roundedText(useFahrenheit ? fahrenheit : WeatherData::toCelsius(fahrenheit));
}

// Zero or less gives an empty string, so a dry hour or day carries no "0%".
QString chanceText(int percent)
{
    return percent > 0 ? QString::number(percent) + QLatin1Char('%') : QString();
}

QVariantMap chip(const char *icon, const QString &label, const QString &value)
{
    return {{QStringLiteral("iconName"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), label},
            {QStringLiteral("value"), value}};
}

} // namespace

// The whole string is compared, so a tag such as "es-MX" gets the English title, as does an empty
// one.
QString WeatherDashboard::dailyTitleFor(const QString &language)
{
    if (language == u"es")
        return QStringLiteral("PRÓXIMOS DÍAS");
    if (language == u"pt")
        return QStringLiteral("PRÓXIMOS DIAS");
    if (language == u"fr")
        return QStringLiteral("PROCHAINS JOURS");
    return QStringLiteral("NEXT DAYS");
}

QString WeatherDashboard::todayFor(const QString &language)
{
    if (language == u"es")
        return QStringLiteral("HOY");
    if (language == u"pt")
        return QStringLiteral("HOJE");
    if (language == u"fr")
        return QStringLiteral("AUJ.");
    return QStringLiteral("TODAY");
}

// Five past three in the afternoon is "15:05" or "3:05 PM".
QString WeatherDashboard::clockText(const QDateTime &time, bool use24h)
{
    return usEnglish().toString(time, use24h ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}

WeatherDashboard WeatherDashboard::of(const WeatherData &data, bool useFahrenheit, bool use24h,
                                      const QString &language, const QDateTime &now)
{
    WeatherDashboard view;
    view.placeName = data.location.name;
    view.date = usEnglish().toString(now, QStringLiteral("dddd, d MMM"));
    view.temperature = data.temp(useFahrenheit);
    view.iconName = data.iconName();
    view.condition = language == u"es" ? data.conditionEs : data.condition;
    // The feels-like value comes in both units, so this picks one where degrees() would convert.
    view.feelsLike = AppStrings::tr(QStringLiteral("Sensación")) + QLatin1Char(' ')
                     + WeatherData::roundedText(useFahrenheit ? data.feelsLikeF : data.feelsLikeC)
                     + unitOf(useFahrenheit);
    view.clock = clockText(now, use24h);

    // The rain chip gives the chance of rain in the current hour (the current
    // precipitation is an amount in inches, not a share).
    const int rainChance = data.hourly.isEmpty() ? 0 : data.hourly.first().precipProbability;
    // Unlike the rail, this chip writes "0%" when there is no chance of rain or no hourly data.
    // Wind stays in mph in both units.
    view.chips = {chip("opacity", AppStrings::tr(QStringLiteral("Humedad")), QString::number(data.humidity) + u'%'),
                  chip("air", AppStrings::tr(QStringLiteral("Viento")),
                       WeatherData::roundedText(data.windMph) + QStringLiteral(" mph")),
                  chip("beach_access", AppStrings::tr(QStringLiteral("Lluvia")), QString::number(rainChance) + u'%')};

    view.hourlyTitle = AppStrings::tr(QStringLiteral("PRÓXIMAS HORAS"));
    // mid() returns what there is when the list is shorter than kRailHours, so an empty forecast
    // gives an empty rail. The `true` asks for the daytime icon at night hours too.
    for (const HourlyForecast &hour : data.hourly.mid(0, kRailHours))
        view.hourly << QVariantMap{
                {QStringLiteral("time"),
                 usEnglish().toString(hour.time, use24h ? QStringLiteral("HH:mm") : QStringLiteral("h AP"))},
                {QStringLiteral("iconName"), WeatherCodes::iconName(hour.weatherCode, true)},
                {QStringLiteral("temperature"), degrees(hour.tempF, useFahrenheit) + QStringLiteral("°")},
                {QStringLiteral("chance"), chanceText(hour.precipProbability)}};

    view.dailyTitle = dailyTitleFor(language);
    // Today is found by calendar date and not by position, so a list that begins with yesterday
    // still marks the right row.
    const QDate today = now.date();
    for (const DailyForecast &day : data.daily.mid(0, kPanelDays)) {
        const QDate date = day.date.date();
        view.daily << QVariantMap{
                {QStringLiteral("label"),
                 date == today ? todayFor(language) : AppStrings::weekdayShort(date.dayOfWeek(), language)},
                {QStringLiteral("iconName"), WeatherCodes::iconName(day.weatherCode, true)},
                {QStringLiteral("range"), degrees(day.maxF, useFahrenheit) + QStringLiteral("° / ")
                                                  + degrees(day.minF, useFahrenheit) + QStringLiteral("°")},
                {QStringLiteral("chance"), chanceText(day.precipProbability)}};
    }
    return view;
}

} // namespace tesk
