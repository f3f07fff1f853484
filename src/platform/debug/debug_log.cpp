/*
 * Builds the tagged lines and sends them to one category at two levels.
 */
#include "platform/debug/debug_log.h"

Q_LOGGING_CATEGORY(teskDebug, "tesk.debug")

namespace tesk {

void DebugLog::line(const QString &tag, const QString &text)
{
    qCDebug(teskDebug).noquote() << QStringLiteral("[Tesk]") + tag + QLatin1Char(' ') + text;
}

void DebugLog::unhandledError(const QString &error, const QString &stack)
{
    // Without noquote(), QDebug would quote the text and escape its line break.
    qCWarning(teskDebug).noquote() << QStringLiteral("[Tesk][UnhandledError] ") + error + QLatin1Char('\n')
            + (stack.isEmpty() ? QStringLiteral("null") : stack);
}

} // namespace tesk
