// The program's window: hosts the UI engine. Creating the window starts the engine at the
// client size, registers the native plug-ins, makes the engine's view the child content
// and shows the window once the engine has drawn its first frame. The engine sees every
// top-level message before the window handles it.
#pragma once

#include "engine_embedding.h"
#include "win32_window.h"

#include <memory>

namespace tesk::win {

class EngineWindow : public Win32Window {
public:
    explicit EngineWindow(EngineProject project);
    ~EngineWindow() override;

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    EngineProject _project;
    std::unique_ptr<EngineViewController> _viewController;
};

} // namespace tesk::win
