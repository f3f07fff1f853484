#pragma once

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(teskPerf)

namespace tesk {

// Timing lines: "+" + whole milliseconds since the first use + "ms " + text.
// They are diagnostics only: they go to the "tesk.perf" logging category (the
// native log on this platform), never block and never fail. A line that names an
// address gives only its scheme and host (see CredentialMasker::maskUrl).
class PerfLog {
public:
    static void _emit(const QString &text);
    // Stops nothing (QElapsedTimer cannot be stopped) but reads the elapsed time once:
    // label + ": " + elapsed whole ms + " ms".
    static void log(const QString &label, const QElapsedTimer &stopwatch);
    // Milliseconds since the first use of PerfLog in this process.
    static qint64 sinceStartMs();
};

} // namespace tesk
