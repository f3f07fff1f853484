#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(teskDebug)

namespace tesk {

// Debug lines of the product. Every line starts with "[Tesk]"; callers add their
// own bracketed tag. Lines go to Qt's message handler (standard error by default),
// never to a file. Addresses must be masked by the caller before they get here.
class DebugLog {
public:
    // Writes "[Tesk]" + tag + " " + text, e.g. line("[Index]", "ready").
    static void line(const QString &tag, const QString &text);
    // Writes the line of the unhandled-error hook: "[Tesk][UnhandledError] " + error + "\n" + stack.
    static void unhandledError(const QString &error, const QString &stack = QString());
};

} // namespace tesk
