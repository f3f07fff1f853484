/*
 * Ties the engine's lifetime to the window's: onCreate starts it, messageHandler offers it each
 * message first, and onDestroy or the destructor releases it.
 */
#include "engine_window.h"

#include "native_plugins.h"

#include <utility>

namespace tesk::win {

EngineWindow::EngineWindow(EngineProject project) : _project(std::move(project)) {}

EngineWindow::~EngineWindow()
{
    _viewController.reset();
}

bool EngineWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;

    RECT frame{};
    GetClientRect(handle(), &frame);
    _viewController.reset();
    _viewController = makeEngineViewController(frame.right - frame.left, frame.bottom - frame.top, _project);
    // Returning false leaves the controller in place, without its engine or its view.
    if (!_viewController->engine() || !_viewController->view())
        return false;

    registerNativePlugins(*_viewController->engine());
    setChildContent(_viewController->view()->nativeWindow());
    // Set before the redraw is forced, so that the forced frame is the one that shows the window.
    _viewController->engine()->setNextFrameCallback([this] { show(); });
    _viewController->forceRedraw();
    return true;
}

void EngineWindow::onDestroy()
{
    // The member is already null while the engine shuts down, so messages arriving during the
    // shutdown find no engine and go to Win32Window.
    if (_viewController)
        std::exchange(_viewController, nullptr).reset();
}

LRESULT EngineWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // A controller whose engine failed to start stays held until the object goes, and
    // messages can still arrive in the meantime.
    Engine *engine = _viewController ? _viewController->engine() : nullptr;
    if (engine) {
        if (const std::optional<LRESULT> result = engine->handleTopLevelMessage(window, message, wparam, lparam))
            return *result;
    }
    // Reached only if the engine did not claim the message; the base class still gets it
    // afterwards.
    if (message == WM_FONTCHANGE && engine)
        engine->reloadSystemFonts();
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

} // namespace tesk::win
