// The title bar call of the test build: Wine draws no title bar of its own, so the value
// the window asks for is recorded in the call log before it is passed on.
#include "../dark_title_bar.h"
#include "call_log.h"

#include <dwmapi.h>

namespace tesk::win {

void setDarkTitleBar(HWND window, bool dark)
{
    testengine::logLine(dark ? "title bar dark" : "title bar light");
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, 20, &value, sizeof(value));
}

} // namespace tesk::win
