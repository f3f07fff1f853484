/*
 * Runs a comma-separated list of test steps against the top-level window that holds the view, one
 * step per message that the view's queue delivers. start posts the first message; handle, fed by
 * the view's window procedure, runs the step at _next and posts again while steps remain. A step
 * splits at colons into a name and numeric fields, is logged, and then acts on the window or the
 * view.
 */
#include "test_script.h"

#include "call_log.h"

#include <cstdlib>
#include <sstream>

namespace tesk::win::testengine {

namespace {

// Must differ from the view's own WM_APP + 1 and WM_APP + 2, because all three messages arrive at
// the same window.
constexpr UINT kScriptStepMessage = WM_APP + 10;

// Empty pieces are dropped, so "report,,close" gives two steps and an empty script gives none.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// A missing field counts as 0, so "resize:800" asks for 800 x 0.
int number(const std::vector<std::string> &parts, size_t index)
{
    return index < parts.size() ? std::atoi(parts[index].c_str()) : 0;
}

} // namespace

const char *messageName(UINT message)
{
    switch (message) {
    case WM_SIZE: return "WM_SIZE";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_FONTCHANGE: return "WM_FONTCHANGE";
    case WM_DPICHANGED: return "WM_DPICHANGED";
    case WM_DWMCOLORIZATIONCOLORCHANGED: return "WM_DWMCOLORIZATIONCOLORCHANGED";
    }
    return nullptr;
}

TestScript::TestScript(HWND view, const std::string &script) : _view(view), _steps(split(script, ',')) {}

void TestScript::start()
{
    if (!_steps.empty())
        PostMessageW(_view, kScriptStepMessage, 0, 0);
}

bool TestScript::handle(UINT message)
{
    if (message != kScriptStepMessage)
        return false;
    if (_next < _steps.size()) {
        run(_steps[_next++]);
        // Posted after the step: whatever the step posted to the window comes first.
        if (_next < _steps.size())
            PostMessageW(_view, kScriptStepMessage, 0, 0);
    }
    return true;
}

HWND TestScript::topLevel() const
{
    return GetAncestor(_view, GA_ROOT);
}

void TestScript::run(const std::string &step)
{
    const std::vector<std::string> parts = split(step, ':');
    const std::string &name = parts.front();
    logLine("step " + step);
    const HWND window = topLevel();
    if (name == "shrink-view") {
        MoveWindow(_view, 0, 0, 10, 10, TRUE);
    } else if (name == "post-size") {
        RECT client{};
        GetClientRect(window, &client);
        PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    } else if (name == "resize") {
        // This is the outer size, with borders and title bar, so the client area ends up smaller
        // than W x H.
        SetWindowPos(window, nullptr, 0, 0, number(parts, 1), number(parts, 2),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (name == "dpi-changed") {
        // The posted message carries only a pointer, which the window reads after run has
        // returned. The rectangle is a member because a local one would be gone by then.
        _suggested = RECT{number(parts, 1), number(parts, 2), number(parts, 3), number(parts, 4)};
        PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&_suggested));
    } else if (name == "font-change") {
        PostMessageW(window, WM_FONTCHANGE, 0, 0);
    } else if (name == "colorization") {
        PostMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    } else if (name == "focus-window") {
        SetFocus(window);
    } else if (name == "activate") {
        PostMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    } else if (name == "report") {
        RECT view{};
        GetWindowRect(_view, &view);
        // Converts both corners from screen to client coordinates, so that a view filling the
        // window compares equal to the client rectangle, which starts at 0,0.
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT *>(&view), 2);
        RECT client{};
        GetClientRect(window, &client);
        logLine("report " + describeWindow(window) + " view=" + std::to_string(view.left) + "," +
                std::to_string(view.top) + "," + std::to_string(view.right - view.left) + "x" +
                std::to_string(view.bottom - view.top) + " covers-client=" + (EqualRect(&view, &client) ? "1" : "0") +
                " view-focused=" + (GetFocus() == _view ? "1" : "0"));
    } else if (name == "close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        logLine("unknown step " + step);
    }
}

} // namespace tesk::win::testengine
