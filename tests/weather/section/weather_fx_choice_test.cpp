/*
 * Feeds weatherFxFromCondition() a table of Spanish and English condition texts and checks the
 * kind of sky each one picks, with the text printed on a mismatch.
 */
#include "weather/section/weather_fx.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(WeatherFxChoice, EveryConditionTextPicksItsSky)
{
    // Some texts name two conditions and pin which one wins: Chubascos alone is rain but Chubascos
    // de nieve is snow, and Tormenta con granizo is a storm. MIST pins that upper case is
    // accepted.
    const QList<std::pair<const char *, WeatherFx>> cases = {
        {"Despejado", WeatherFx::clear},
        {"Mayormente despejado", WeatherFx::clear},
        {"Variable", WeatherFx::clear},
        {"", WeatherFx::clear},
        {"Parcialmente nublado", WeatherFx::clouds},
        {"Nublado", WeatherFx::clouds},
        {"Niebla", WeatherFx::fog},
        {"Llovizna ligera", WeatherFx::drizzle},
        {"Llovizna intensa", WeatherFx::drizzle},
        {"Lluvia", WeatherFx::rain},
        {"Lluvia intensa", WeatherFx::rain},
        {"Chubascos", WeatherFx::rain},
        {"Chubascos intensos", WeatherFx::rain},
        {"Nevada ligera", WeatherFx::snow},
        {"Nevada intensa", WeatherFx::snow},
        {"Granizo de nieve", WeatherFx::snow},
        {"Chubascos de nieve", WeatherFx::snow},
        {"Tormenta", WeatherFx::storm},
        {"Tormenta con granizo", WeatherFx::storm},
        {"Windy", WeatherFx::wind},
        {"Ráfagas", WeatherFx::wind},
        {"MIST", WeatherFx::fog},
        {"Overcast", WeatherFx::clouds},
    };
    for (const auto &[text, kind] : cases)
        EXPECT_EQ(weatherFxFromCondition(QString::fromUtf8(text)), kind) << text;
}

} // namespace
} // namespace tesk
