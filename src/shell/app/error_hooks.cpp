/*
 * Filters Qt's message stream and takes in errors nobody caught, with three process-wide atomics
 * as the shared state. A Qt message enters toolkitHandler, which may write two extra debug lines,
 * and then goes on to the saved previous handler. Uncaught errors arrive through reportUnhandled,
 * where a flag picks the debug log or stderr.
 */
#include "shell/app/error_hooks.h"

#include "platform/debug/debug_log.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace tesk {

namespace {
std::atomic<QtMessageHandler> g_previous{nullptr};
std::atomic<bool> g_toolkitInstalled{false};
std::atomic<bool> g_unhandledInstalled{false};

bool isOwnCategory(const char *category)
{
    // Compares five characters, dot included: "tesk.ui" matches, while "tesk" and a null category
    // do not.
    return category && qstrncmp(category, "tesk.", 5) == 0;
}

void forward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Null before installation has stored the old handler and after uninstalling; stderr then
    // keeps the message from being lost.
    if (QtMessageHandler previous = g_previous.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Our debug lines are written through the previous handler directly: logging from
// inside a message handler would bypass every installed handler.
void writeDebugLine(const QString &line)
{
    if (!teskDebug().isDebugEnabled())
        return;
    QMessageLogContext context(nullptr, 0, nullptr, teskDebug().categoryName());
    forward(QtDebugMsg, context, line);
}

void toolkitHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool report = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    if (report && !isOwnCategory(context.category)) {
        const QString tags = QStringLiteral("[Tesk]") + ErrorHooks::kToolkitTag + QLatin1Char(' ');
        QString stack = QStringLiteral("null");
        if (context.file && *context.file) {
            stack = QString::fromUtf8(context.file) + QLatin1Char(':') + QString::number(context.line);
            if (context.function && *context.function)
                stack += QLatin1Char(' ') + QString::fromUtf8(context.function);
        }
        writeDebugLine(tags + message);
        writeDebugLine(tags + stack);
    }
    forward(type, context, message);
}
} // namespace

void ErrorHooks::installToolkitErrorHook()
{
    // A second installation would save toolkitHandler as its own predecessor, and forward would
    // then recurse without end.
    if (g_toolkitInstalled.exchange(true))
        return;
    g_previous.store(qInstallMessageHandler(toolkitHandler));
}

void ErrorHooks::installUnhandledErrorHook()
{
    g_unhandledInstalled.store(true);
}

bool ErrorHooks::toolkitErrorHookInstalled()
{
    return g_toolkitInstalled.load();
}

bool ErrorHooks::unhandledErrorHookInstalled()
{
    return g_unhandledInstalled.load();
}

void ErrorHooks::reportUnhandled(const QString &error, const QString &stack)
{
    if (g_unhandledInstalled.load()) {
        DebugLog::unhandledError(error, stack);
        return;
    }
    std::fprintf(stderr, "Unhandled error: %s\n%s\n", error.toLocal8Bit().constData(),
                 stack.isEmpty() ? "" : stack.toLocal8Bit().constData());
}

void ErrorHooks::uninstallForTesting()
{
    // Without a prior installation the current message handler is left untouched.
    if (g_toolkitInstalled.exchange(false))
        qInstallMessageHandler(g_previous.exchange(nullptr));
    g_unhandledInstalled.store(false);
}

} // namespace tesk
