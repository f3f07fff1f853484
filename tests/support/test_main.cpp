// Test entry: a Qt application (offscreen unless a display is asked for), private
// per-process configuration/data/cache folders, and the log capture.
#include "support/log_capture.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep tests away from the user's real folders.
    QTemporaryDir home;
    home.setAutoRemove(true);
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("TESK_TEST_HOME", home.path().toUtf8());

    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tesk"));
    QCoreApplication::setApplicationName(QStringLiteral("tesk_player_tests"));
    tesk::testing::LogCapture::install();

    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new tesk::testing::SecretLeakCheck);
    const int result = RUN_ALL_TESTS();
    // Let work the tests left queued finish (waiters resumed from the event loop, objects
    // deleted later), so that it ends before the process does rather than at no point.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return result;
}
