/*
 * Wraps a native top-level window in an object and ties their lifetimes together. create registers
 * the shared class if needed and makes the window; windowProc stores the object's pointer in the
 * window at WM_NCCREATE and from then on hands messages to messageHandler. That handler refits and
 * focuses the child content, applies DPI and colour changes, and clears the handle when the window
 * goes. A process-wide count of objects decides when the class is unregistered.
 */
#include "win32_window.h"

#include "dark_title_bar.h"
#include "engine_embedding.h"
#include "resource.h"

namespace tesk::win {

namespace {

constexpr const wchar_t kWindowClassName[] = L"TESK_PLAYER_WINDOW";

// Window objects alive in the process; the class goes when the last one does.
int gLiveWindowCount = 0;

// Registers the window class on first use and remembers whether it is registered now.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar &instance()
    {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    // The procedure is used only by the call that registers the class; while it stays registered,
    // later calls just return the name.
    const wchar_t *className(WNDPROC windowProc)
    {
        if (!_registered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = windowProc;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // With no background brush Windows does not erase the client area, which is left to
            // the child content to cover.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = kWindowClassName;
            RegisterClassW(&windowClass);
            _registered = true;
        }
        return kWindowClassName;
    }

    void unregisterWindowClass()
    {
        UnregisterClassW(kWindowClassName, nullptr);
        _registered = false;
    }

private:
    bool _registered = false;
};

// Truncates towards zero: 721 at a scale of 1.25 is 901.25 and becomes 901.
int scaled(int value, double scale)
{
    return static_cast<int>(value * scale);
}

// Lets Windows scale the title bar and borders with the monitor's DPI. Older systems
// lack the function; the window then works with unscaled borders.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
                reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    // Balances LoadLibraryW, which raised the module's reference count.
    FreeLibrary(user32);
}

RECT clientRect(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

} // namespace

Win32Window::Win32Window()
{
    ++gLiveWindowCount;
}

// The count drops first, so that destroy sees 0 for the last object and unregisters the class. The
// subclass part is already gone here, so its onDestroy override is not reached from this call.
Win32Window::~Win32Window()
{
    --gLiveWindowCount;
    destroy();
}

bool Win32Window::create(const std::wstring &title, Point origin, Size size)
{
    // Lets an object be created again: a window it still has is destroyed first.
    destroy();
    const wchar_t *className = WindowClassRegistrar::instance().className(windowProc);

    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    // 96 DPI is a scale of 1, so on a 144 DPI monitor the scale is 1.5 and a width of 1280 becomes
    // 1920. The monitor is looked up with the unscaled origin.
    const double scale = engineDpiForMonitor(monitor) / 96.0;

    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale),
                                  scaled(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    // A false result from onCreate makes create fail, but the window itself stays until destroy.
    return onCreate();
}

bool Win32Window::show()
{
    return ShowWindow(_window, SW_SHOWNORMAL);
}

// DestroyWindow sends WM_DESTROY before it returns, and the handler calls destroy again. onDestroy
// can therefore run more than once for one window, and also before any window exists, so overrides
// must tolerate repeated calls.
void Win32Window::destroy()
{
    onDestroy();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    if (gLiveWindowCount == 0)
        WindowClassRegistrar::instance().unregisterWindowClass();
}

// The window must already exist, as it becomes the parent and gives the size. Later WM_SIZE and
// WM_ACTIVATE messages repeat the fit and the focus for the stored handle.
void Win32Window::setChildContent(HWND content)
{
    _childContent = content;
    SetParent(content, _window);
    const RECT frame = clientRect(_window);
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(_childContent);
}

void Win32Window::setQuitOnClose(bool quitOnClose)
{
    _quitOnClose = quitOnClose;
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

Win32Window *Win32Window::fromHandle(HWND window)
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here and not from CreateWindowExW's result, because further messages arrive before
        // that call returns and their handlers use _window.
        self->_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (Win32Window *self = fromHandle(window))
        return self->messageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that the nested destroy does not call DestroyWindow on a window
        // already being destroyed.
        _window = nullptr;
        destroy();
        if (_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        // Takes the position and size Windows suggests for the new DPI; if the size changes, the
        // WM_SIZE that follows refits the child.
        SetWindowPos(_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (_childContent) {
            const RECT frame = clientRect(_window);
            MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left,
                       frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_childContent)
            SetFocus(_childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(_window);
        return 0;
    }
    return DefWindowProcW(_window, message, wparam, lparam);
}

void applyTitleBarTheme(HWND window)
{
    DWORD appsUseLightTheme = 0;
    DWORD size = sizeof(appsUseLightTheme);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &appsUseLightTheme,
                                        &size);
    if (status != ERROR_SUCCESS)
        return;
    // The value 0 means dark; any other number gives the light title bar.
    setDarkTitleBar(window, appsUseLightTheme == 0);
}

} // namespace tesk::win
