#pragma once

#include "shell/app/app_startup.h"

class QQuickWindow;

namespace tesk {

// The shell's start-up hooks plus those of the subsystems above it, which only the
// application library (and the developer tools built like it) links. A hook that
// throws is logged and the sequence goes on (playback then stays unavailable, for
// instance), so the root is always shown.
StartupHooks applicationStartupHooks(QQuickWindow *window);

} // namespace tesk
