#include "dark_title_bar.h"

#include <dwmapi.h>

namespace tesk::win {

namespace {
// The window attribute of the immersive dark title bar (Windows 10 20H1 and later).
constexpr DWORD kImmersiveDarkModeAttribute = 20;
} // namespace

void setDarkTitleBar(HWND window, bool dark)
{
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &value, sizeof(value));
}

} // namespace tesk::win
