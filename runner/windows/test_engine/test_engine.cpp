/*
 * Implements the engine interface as a recorder: calls from the window code become lines in the
 * call log, and environment settings choose which messages it claims, which part fails and what
 * DPI it reports. makeEngineViewController builds a TestViewController, which looks up the
 * program's window, opens a host window and then makes the engine and the view. The view fetches
 * the pending next-frame callback from the engine through a lambda, so the view has to go first.
 * What was learned about the program's window is checked again at process exit.
 */
#include "test_engine.h"

#include "call_log.h"
#include "test_script.h"
#include "test_view.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace tesk::win {

// The registrar the test engine hands out: it only knows the name it was asked for.
class PluginRegistrar {
public:
    explicit PluginRegistrar(std::string name) : name(std::move(name)) {}
    std::string name;
};

namespace testengine {

namespace {

constexpr UINT kLoopProbeMessage = WM_APP + 3;
constexpr const wchar_t kHostClassName[] = L"TeskTestEngineHost";

// An unset variable and an empty one both come back as an empty string, so callers have one case
// to test.
std::string setting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Whether a comma-separated list holds the item.
bool listed(const std::string &list, const std::string &item)
{
    size_t start = 0;
    // Pieces are compared whole. For "WM_SIZE,WM_FONTCHANGE" they are characters 0 to 6 and 8 to
    // 20; start then becomes 22, past the size of 21, and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        if (list.compare(start, end - start, item) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// JSON-style quoting, enough for the argument list: quotes, backslashes and control
// characters escaped, every other byte as it stands.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    // The control-character test casts to unsigned because, where char is signed, UTF-8 bytes from
    // 0x80 up are negative and would count as below 0x20.
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Keeps log lines ASCII. Each UTF-16 unit from 0x80 up becomes a question mark, so a surrogate
// pair gives two.
std::string narrow(const std::wstring &text)
{
    std::string out;
    for (const wchar_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The program's top-level window and its class, found when the controller is made, to
// check at exit that the program destroyed the window and unregistered the class.
HWND gProgramWindow = nullptr;
std::wstring gProgramWindowClass;

BOOL CALLBACK findProgramWindow(HWND window, LPARAM)
{
    wchar_t className[128] = {};
    GetClassNameW(window, className, 128);
    // TRUE moves on to the next window, passing over the engine's hosts and windows with a parent
    // or owner; the FALSE below stops at the first match.
    if (std::wstring(className) == kHostClassName || !IsWindow(window) || GetParent(window))
        return TRUE;
    gProgramWindow = window;
    gProgramWindowClass = className;
    return FALSE;
}

// The destructor runs at process exit, after wWinMain's window object is gone. The object is
// declared after the globals it reads, so it is destroyed before the class name is. With no
// program window found it logs nothing.
struct ExitReport {
    ~ExitReport()
    {
        if (gProgramWindowClass.empty())
            return;
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        const bool registered = GetClassInfoExW(GetModuleHandleW(nullptr), gProgramWindowClass.c_str(), &info);
        logLine(std::string("exit window alive=") + (IsWindow(gProgramWindow) ? "1" : "0") +
                " class registered=" + (registered ? "1" : "0"));
    }
} gExitReport;

class TestEngine final : public Engine {
public:
    explicit TestEngine(std::string claimedMessages) : _claimed(std::move(claimedMessages)) {}

    std::optional<LRESULT> handleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override
    {
        // A message without a name here is neither logged nor claimable and goes on to the window.
        const char *name = messageName(message);
        if (!name)
            return std::nullopt;
        if (listed(_claimed, name)) {
            logLine(std::string("engine claimed ") + name);
            // A value, even 0, ends the handling in EngineWindow, so a claimed WM_FONTCHANGE never
            // leads to reloadSystemFonts.
            return 0;
        }
        logLine(std::string("engine saw ") + name);
        return std::nullopt;
    }

    void reloadSystemFonts() override { logLine("fonts reloaded"); }

    void setNextFrameCallback(std::function<void()> callback) override
    {
        logLine("next-frame callback set");
        _nextFrame = std::move(callback);
    }

    PluginRegistrar *registrarForPlugin(const char *pluginName) override
    {
        logLine(std::string("registrar ") + pluginName);
        // Held through unique_ptr so that pointers handed out earlier stay valid when the vector
        // grows; they last as long as the engine.
        _registrars.push_back(std::make_unique<PluginRegistrar>(pluginName));
        return _registrars.back().get();
    }

    // Leaves the member empty, so a callback runs at most once for each time it is set.
    std::function<void()> takeNextFrameCallback() { return std::exchange(_nextFrame, nullptr); }

private:
    std::string _claimed;
    std::function<void()> _nextFrame;
    std::vector<std::unique_ptr<PluginRegistrar>> _registrars;
};

class TestViewController final : public EngineViewController {
public:
    TestViewController(int width, int height, const EngineProject &project)
    {
        const std::string fail = setting("TESK_TEST_ENGINE_FAIL");
        logLine("controller " + std::to_string(width) + "x" + std::to_string(height));
        logLine("project assets=" + narrow(project.assetFolder) + " icu=" + narrow(project.icuDataFile) +
                " library=" + narrow(project.applicationLibrary));
        std::string arguments = "arguments [";
        for (size_t index = 0; index < project.entryArguments.size(); ++index)
            arguments += (index ? "," : "") + quoted(project.entryArguments[index]);
        logLine(arguments + "]");
        std::printf("tesk test engine: started with %zu arguments\n", project.entryArguments.size());
        std::fflush(stdout);

        // The program's window already exists, since EngineWindow::onCreate is what makes the
        // controller, and this controller's own host does not yet.
        EnumThreadWindows(GetCurrentThreadId(), findProgramWindow, 0);
        TestView::registerWindowClass(kHostClassName, hostProc);
        _host = CreateWindowExW(0, kHostClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // Shows in the log whether the program ran a message loop.
        PostMessageW(_host, kLoopProbeMessage, 0, 0);

        // The two parts fail separately: with "engine" the view is still made and its lambda
        // yields no callback, with "view" the engine is still made. EngineWindow::onCreate returns
        // false either way.
        if (fail != "engine")
            _engine = std::make_unique<TestEngine>(setting("TESK_TEST_ENGINE_CLAIM"));
        if (fail != "view")
            _view = std::make_unique<TestView>(
                    _host, width, height,
                    [engine = _engine.get()] { return engine ? engine->takeNextFrameCallback() : nullptr; },
                    setting("TESK_TEST_ENGINE_SCRIPT"));
        if (!_engine || !_view)
            logLine(std::string("controller has no ") + (_engine ? "view" : "engine"));
    }

    ~TestViewController() override
    {
        // The view goes first because its lambda holds a plain pointer to the engine; the host
        // window it was given goes last.
        _view.reset();
        _engine.reset();
        DestroyWindow(_host);
        MSG quit;
        // PM_NOREMOVE only looks: taking WM_QUIT here would keep it from the program's message
        // loop, which ends on it.
        const bool quitPending = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
        logLine(std::string("controller released; quit pending=") + (quitPending ? "1" : "0"));
    }

    Engine *engine() override { return _engine.get(); }
    EngineView *view() override { return _view.get(); }
    void forceRedraw() override
    {
        if (_view)
            _view->forceRedraw();
    }

private:
    static LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (message == kLoopProbeMessage) {
            logLine("message loop running");
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    HWND _host = nullptr;
    std::unique_ptr<TestEngine> _engine;
    std::unique_ptr<TestView> _view;
};

} // namespace

void acceptPlugin(PluginRegistrar *registrar, const char *plugin)
{
    // A null registrar is logged as "nothing" rather than dereferenced.
    logLine(std::string("plugin ") + plugin + " registered with " + (registrar ? registrar->name : "nothing"));
}

} // namespace testengine

std::unique_ptr<EngineViewController> makeEngineViewController(int width, int height, const EngineProject &project)
{
    return std::make_unique<testengine::TestViewController>(width, height, project);
}

UINT engineDpiForMonitor(HMONITOR monitor)
{
    UINT dpi = 96;
    const std::string configured = testengine::setting("TESK_TEST_ENGINE_DPI");
    if (!configured.empty()) {
        // A configured value applies to every monitor, and the system is not asked.
        dpi = static_cast<UINT>(std::strtoul(configured.c_str(), nullptr, 10));
    } else {
        UINT dpiY = 96;
        // The call needs both outputs, but only the horizontal value is used. On failure the
        // result is put back to 96.
        if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpiY)))
            dpi = 96;
    }
    testengine::logLine("dpi asked " + std::to_string(dpi));
    return dpi;
}

void resyncEngineOutputStreams()
{
    // The test engine writes through the C streams the program has just reopened.
    std::fflush(stdout);
    testengine::logLine("output streams resynced");
}

} // namespace tesk::win
