// The weather screens' spinner at the sizes they give it: its dot runs clockwise round
// the faint ring from the top, moved along its path, so nothing in it is ever turned.
#include "support/ring_dot.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Weather();

TEST(WeatherSpinner, TheDotRunsClockwiseRoundTheRingMovedNotTurned)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepWeather = &qml_register_types_Tesk_Weather;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The dot is 1/4.5 of the ring (never under 4) and reaches a quarter of its size
    // beyond the ring's top.
    const tesk::testing::RingDot cases[] = {
            {"waiting for the weather", "import Tesk.Weather\nWeatherSpinner { size: 36; running: false }", "running", 16, 8},
            {"a place's row", "import Tesk.Weather\nWeatherSpinner { size: 16; running: false }", "running", 7, 4},
            {"default", "import Tesk.Weather\nWeatherSpinner { running: false }", "running", 8, 4},
    };
    for (const tesk::testing::RingDot &c : cases)
        tesk::testing::expectDotRunsClockwiseUnturned(c);
}
