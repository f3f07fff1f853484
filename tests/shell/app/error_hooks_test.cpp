/*
 * Checks how Qt messages and unhandled errors become tagged lines in the log. Each test starts
 * from an empty capture, installs the hook it needs, raises a message or an error and looks at the
 * captured lines. The hooks outlive the test that installs them, so the fixture uninstalls them
 * after each one.
 */
#include "shell/app/error_hooks.h"

#include "support/log_capture.h"
#include "support/qt_printing.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

Q_LOGGING_CATEGORY(teskTestOwn, "tesk.test")

namespace tesk {
namespace {

using testing::LogCapture;

class ErrorHooksTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::clear(); }
    void TearDown() override { ErrorHooks::uninstallForTesting(); }
};

TEST_F(ErrorHooksTest, ToolkitWarningsGetTwoTaggedLinesAndStillReachTheConsole)
{
    ErrorHooks::installToolkitErrorHook();
    QMessageLogger("qrc:/qt/qml/Tesk/Shell/View.qml", 12, nullptr).warning("ReferenceError: nope is not defined");
    qCInfo(teskTestOwn) << "an info line"; // not an error report
    qCWarning(teskTestOwn) << "our own warning"; // our own lines are not toolkit reports
    qInfo("runner info");

    const QStringList lines = LogCapture::lines();
    // Six lines from four messages: only the first gains tagged lines, its text and then its
    // file:line, and both precede the original.
    EXPECT_EQ(lines, (QStringList{"[Tesk][UiToolkitError] ReferenceError: nope is not defined",
                                  "[Tesk][UiToolkitError] qrc:/qt/qml/Tesk/Shell/View.qml:12",
                                  "ReferenceError: nope is not defined", "an info line", "our own warning",
                                  "runner info"}));
}

TEST_F(ErrorHooksTest, AReportWithoutALocationSaysNull)
{
    ErrorHooks::installToolkitErrorHook();
    // A logger built without arguments has a null file, hence the null in place of file:line. A
    // critical message is reported like a warning.
    QMessageLogger().critical("scene graph failed");
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("[Tesk][UiToolkitError]")),
              (QStringList{"[Tesk][UiToolkitError] scene graph failed", "[Tesk][UiToolkitError] null"}));
}

TEST_F(ErrorHooksTest, QmlErrorsAreReported)
{
    ErrorHooks::installToolkitErrorHook();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The call to an undefined function compiles and throws only when create() completes the item,
    // so the object still exists and the engine logs the error.
    component.setData("import QtQuick\nItem { Component.onCompleted: undefinedFunction() }", QUrl("qrc:/broken.qml"));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_TRUE(item);
    const QStringList lines = LogCapture::linesContaining(QStringLiteral("[Tesk][UiToolkitError]"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("undefinedFunction"))) << qPrintable(lines[0]);
}

TEST_F(ErrorHooksTest, UnhandledErrorsAreLoggedOnceTheHookIsInstalled)
{
    ErrorHooks::reportUnhandled(QStringLiteral("early failure"));
    EXPECT_TRUE(LogCapture::linesContaining(QStringLiteral("early failure")).isEmpty());

    ErrorHooks::installUnhandledErrorHook();
    ErrorHooks::reportUnhandled(QStringLiteral("click handler failed"));
    ErrorHooks::reportUnhandled(QStringLiteral("load failed"), QStringLiteral("#0 loader"));
    // Each report is one entry whose second line is the stack or null. The early failure is absent
    // here too: installing the hook does not replay it.
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("[Tesk][UnhandledError]")),
              (QStringList{"[Tesk][UnhandledError] click handler failed\nnull",
                           "[Tesk][UnhandledError] load failed\n#0 loader"}));
}

} // namespace
} // namespace tesk
