// The steps the test engine runs after its first frame, one posted message apart, so
// that whatever a step posts to the program's window is handled before the next step.
//
//   shrink-view          squeeze the view to 10 x 10 in the corner of the window
//   post-size            post WM_SIZE for the current client size to the window
//   resize:W:H           resize the window (the system sends WM_SIZE)
//   dpi-changed:L:T:R:B  post WM_DPICHANGED suggesting that rectangle
//   font-change          post WM_FONTCHANGE
//   colorization         post WM_DWMCOLORIZATIONCOLORCHANGED
//   focus-window         give the focus to the window itself
//   activate             post WM_ACTIVATE (active)
//   report               log the window and the view
//   close                post WM_CLOSE
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tesk::win::testengine {

// The name of a top-level message the test engine watches, or null.
const char *messageName(UINT message);

class TestScript {
public:
    TestScript(HWND view, const std::string &script);
    void start();
    // True when the message was a script step.
    bool handle(UINT message);

private:
    void run(const std::string &step);
    HWND topLevel() const;

    HWND _view;
    std::vector<std::string> _steps;
    size_t _next = 0;
    RECT _suggested{};
};

} // namespace tesk::win::testengine
