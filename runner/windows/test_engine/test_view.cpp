/*
 * Stands in for a rendering engine's view with a child window driven by its own posted messages.
 * forceRedraw posts a render message; handling it counts a frame and posts a frame-drawn message,
 * which fetches the pending callback, runs it and starts the script. Messages the view does not
 * know go to the script, and what neither consumes goes to the default procedure.
 */
#include "test_view.h"

#include "call_log.h"

#include <utility>

namespace tesk::win::testengine {

namespace {
constexpr UINT kRenderMessage = WM_APP + 1;
constexpr UINT kFrameDrawnMessage = WM_APP + 2;
constexpr const wchar_t kViewClassName[] = L"TeskTestEngineView";
} // namespace

TestView::TestView(HWND host, int width, int height, NextFrameCallbackSource nextFrameCallback,
                   const std::string &script)
    : _nextFrameCallback(std::move(nextFrameCallback)), _host(host)
{
    // With a second view this registration fails because the name is taken, and the class
    // registered first stays in use.
    registerWindowClass(kViewClassName, viewProc);
    _view = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, _host, nullptr,
                            GetModuleHandleW(nullptr), this);
    _script = std::make_unique<TestScript>(_view, script);
}

TestView::~TestView()
{
    DestroyWindow(_view);
}

void TestView::forceRedraw()
{
    logLine("redraw forced");
    PostMessageW(_view, kRenderMessage, 0, 0);
}

void TestView::registerWindowClass(const wchar_t *name, WNDPROC procedure)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

LRESULT CALLBACK TestView::viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The creation parameter is the TestView itself. Storing it at this message lets later
    // messages find their object; any that come earlier see null and get default handling.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams));
    auto *self = reinterpret_cast<TestView *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->handle(message))
        return 0;
    return DefWindowProcW(window, message, wparam, lparam);
}

// Having a parent is not enough, since the view starts out as a child of the host.
bool TestView::adopted() const
{
    const HWND parent = GetParent(_view);
    return parent && parent != _host;
}

HWND TestView::topLevel() const
{
    return GetAncestor(_view, GA_ROOT);
}

bool TestView::handle(UINT message)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also validates the dirty region; without it Windows would keep sending
        // WM_PAINT. Painting does not count as a frame.
        HDC dc = BeginPaint(_view, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(_view, &paint);
        return true;
    }
    case WM_SIZE:
        if (adopted())
            logLine(describeView());
        return false;
    case WM_SETFOCUS:
        logLine(adopted() ? "view focused; " + describeView() : "view focused");
        return false;
    case kRenderMessage:
        ++_frames;
        logLine("frame " + std::to_string(_frames) + " drawn; " + describeWindow(topLevel()));
        // Posted rather than called, so the callback runs from a later message, after this one has
        // returned.
        PostMessageW(_view, kFrameDrawnMessage, 0, 0);
        return true;
    case kFrameDrawnMessage:
        // With no callback pending, nothing runs and the script is not started by this frame.
        if (std::function<void()> callback = _nextFrameCallback ? _nextFrameCallback() : nullptr) {
            callback();
            logLine("next-frame callback ran; " + describeWindow(topLevel()));
            _script->start();
        }
        return true;
    }
    return _script->handle(message);
}

std::string TestView::describeView() const
{
    RECT frame{};
    GetWindowRect(_view, &frame);
    MapWindowPoints(HWND_DESKTOP, GetParent(_view), reinterpret_cast<POINT *>(&frame), 2);
    RECT client{};
    GetClientRect(GetParent(_view), &client);
    // All four edges must match: a 10 x 10 view at 0,0 in an 800 x 600 client area gives "view
    // 0,0,10x10 covers-client=0".
    const bool covers = EqualRect(&frame, &client);
    return "view " + std::to_string(frame.left) + "," + std::to_string(frame.top) + "," +
           std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) +
           " covers-client=" + (covers ? "1" : "0");
}

} // namespace tesk::win::testengine
