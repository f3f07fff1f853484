// The one call that turns a window's title bar dark or light. It sits behind its own
// function so that a build whose system draws no title bar (Wine) can still record what
// the window asked for.
#pragma once

#include <windows.h>

namespace tesk::win {

void setDarkTitleBar(HWND window, bool dark);

} // namespace tesk::win
