#include "shell/ui/safe_ui_feedback.h"

#include "platform/debug/debug_log.h"
#include "shell/ui/snack_bar_host.h"

namespace tesk {

void showSafeSnackBar(SnackBarHost *host)
{
    // The exit hint has no row in the translation tables: it reads the same in every
    // interface language.
    const QString &text = kExitHintText;
    if (!host) {
        DebugLog::line(QStringLiteral("[SnackBar]"), QStringLiteral("skipped, no snack-bar host: ") + text);
        return;
    }
    host->clearSnackBars();
    host->show(text, kExitHintDurationMs);
}

} // namespace tesk
