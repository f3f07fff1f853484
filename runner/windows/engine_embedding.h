// What the Windows program needs of the UI engine that hosts the application, and
// nothing more. Every engine this program can be built with implements this header;
// the window code never sees an engine's own types.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesk::win {

// What the engine is started with. The three paths are relative to the folder of the
// program; the arguments are the program's own, after its name, in UTF-8.
struct EngineProject {
    std::wstring assetFolder;
    std::wstring icuDataFile;
    std::wstring applicationLibrary;
    std::vector<std::string> entryArguments;
};

// The handle a native plug-in registers itself with. Opaque to the window code: it only
// fetches one per plug-in name and hands it to that plug-in's registration function.
class PluginRegistrar;

class Engine {
public:
    virtual ~Engine() = default;
    // The engine sees a top-level window message first; a value means it handled the
    // message and the window returns that value at once.
    virtual std::optional<LRESULT> handleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) = 0;
    virtual void reloadSystemFonts() = 0;
    // Runs once, after the engine has drawn its next frame.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
    virtual PluginRegistrar *registrarForPlugin(const char *pluginName) = 0;
};

class EngineView {
public:
    virtual ~EngineView() = default;
    virtual HWND nativeWindow() const = 0;
};

// Owns a running engine and its view. Destroying the controller releases it: the view
// and the engine shut down.
class EngineViewController {
public:
    virtual ~EngineViewController() = default;
    // Null when the engine could not be started.
    virtual Engine *engine() = 0;
    // Null when the view could not be opened.
    virtual EngineView *view() = 0;
    virtual void forceRedraw() = 0;
};

// Starts the engine with the project and opens a view of the given size (physical
// pixels). Never null: a failure shows as a controller without engine or view.
std::unique_ptr<EngineViewController> makeEngineViewController(int width, int height,
                                                               const EngineProject &project);

// The DPI the engine draws at on this monitor.
UINT engineDpiForMonitor(HMONITOR monitor);

// After the program has pointed its standard streams at a new console, the engine's
// own output streams follow them again.
void resyncEngineOutputStreams();

} // namespace tesk::win
