#pragma once

#include <QGuiApplication>

#include <gtest/gtest.h>

// First in a window test or its set-up. Without an X display the test is skipped, except
// where the run asks for one (TESK_REQUIRE_DISPLAY, which ctest sets for the suites it runs
// under Xvfb): there it fails, so a missing display never passes as a skipped test.
#define TESK_NEEDS_DISPLAY()                                                                              \
    do {                                                                                                  \
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {                                    \
            if (qEnvironmentVariableIsSet("TESK_REQUIRE_DISPLAY"))                                        \
                FAIL() << "expected the xcb platform, got " << QGuiApplication::platformName().toStdString(); \
            GTEST_SKIP() << "needs an X display (run under Xvfb)";                                        \
        }                                                                                                 \
    } while (false)
