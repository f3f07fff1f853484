/*
 * Shows the exit hint on the given host after clearing its earlier snack bars, or only logs the
 * text when the host is null.
 */
#include "core/ui/safe_ui_feedback.h"

#include "core/debug/debug_log.h"
#include "core/i18n/app_strings.h"
#include "core/ui/snack_bar_host.h"

namespace tesk {

void showSafeSnackBar(SnackBarHost *host)
{
    const QString text = AppStrings::tr(kExitHintText);
    if (!host) {
        DebugLog::line(QStringLiteral("[SnackBar]"), QStringLiteral("skipped, no snack-bar host: ") + text);
        return;
    }
    host->clearSnackBars();
    host->show(text, kExitHintDurationMs);
}

} // namespace tesk
