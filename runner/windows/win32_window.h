// A DPI-aware top-level window: one window class for the process, the window scaled for
// the monitor it opens on, a title bar that follows the user's light or dark app setting,
// and one child window kept filling the client area. Every message goes through the
// virtual messageHandler so that a subclass can see it first.
#pragma once

#include <windows.h>

#include <string>

namespace tesk::win {

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, scaled by the DPI of the monitor nearest to the origin,
    // then runs onCreate. False when either fails.
    bool create(const std::wstring &title, Point origin, Size size);
    // Shows the window; returns ShowWindow's answer (whether it was visible before).
    bool show();
    // Runs onDestroy, destroys the window and unregisters the class once no window
    // object is left.
    void destroy();
    void setChildContent(HWND content);
    // When set, the window's destruction posts the quit message that ends the loop.
    void setQuitOnClose(bool quitOnClose);

    HWND handle() const { return _window; }

protected:
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool onCreate();
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window *fromHandle(HWND window);

    bool _quitOnClose = false;
    HWND _window = nullptr;
    HWND _childContent = nullptr;
};

// Dark title bar when the user's apps use the dark theme, light otherwise; nothing
// changes when the setting cannot be read.
void applyTitleBarTheme(HWND window);

} // namespace tesk::win
