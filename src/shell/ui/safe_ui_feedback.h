#pragma once

#include <QString>

namespace tesk {

class SnackBarHost;

// The shell's exit hint after a first Back in the menu (shown as it is in every language).
inline const QString kExitHintText = QStringLiteral("Pulsa atrás otra vez para salir");
inline constexpr int kExitHintDurationMs = 2000;

// Shows the exit hint for two seconds in `host`, replacing any message shown. Without
// a host (the view is not under the root yet, or already gone) it only writes a debug line.
void showSafeSnackBar(SnackBarHost *host);

} // namespace tesk
