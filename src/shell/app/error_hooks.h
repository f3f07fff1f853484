#pragma once

#include <QString>

namespace tesk {

// The two process-wide error hooks of the start sequence.
//
// The toolkit error hook sees every warning and error that Qt and Qt Quick report
// (QML errors while building, laying out, painting or running input callbacks) and
// writes two debug lines for each, "[Tesk][UiToolkitError] <text>" and
// "[Tesk][UiToolkitError] <location or null>", before handing the report on to the
// handler that was installed before it (the console, by default).
//
// The unhandled-error hook receives what nothing else caught: exceptions escaping
// event delivery (the program's application object guards every event) and failed
// detached tasks. It writes "[Tesk][UnhandledError] <error>\n<stack>" and the program
// goes on. Before it is installed such errors go to the console.
class ErrorHooks {
public:
    static inline const QString kToolkitTag = QStringLiteral("[UiToolkitError]");

    static void installToolkitErrorHook();
    static void installUnhandledErrorHook();

    static bool toolkitErrorHookInstalled();
    static bool unhandledErrorHookInstalled();

    static void reportUnhandled(const QString &error, const QString &stack = QString());

    // Puts back the message handler that was in place before installToolkitErrorHook()
    // and switches the unhandled-error hook off (tests).
    static void uninstallForTesting();
};

} // namespace tesk
