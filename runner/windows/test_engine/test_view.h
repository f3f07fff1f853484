// The test engine's view: a plain child window. It waits in the engine's hidden host
// window until the program adopts it, "draws" a frame when a redraw is forced (whether or
// not it is on screen, as a real engine renders) and then runs the engine's next-frame
// callback from a posted message. After that first frame it starts the test script.
#pragma once

#include "../engine_embedding.h"
#include "test_script.h"

#include <functional>
#include <memory>
#include <string>

namespace tesk::win::testengine {

class TestView final : public EngineView {
public:
    // Hands over the engine's pending next-frame callback, or nothing.
    using NextFrameCallbackSource = std::function<std::function<void()>()>;

    TestView(HWND host, int width, int height, NextFrameCallbackSource nextFrameCallback, const std::string &script);
    ~TestView() override;

    HWND nativeWindow() const override { return _view; }
    void forceRedraw();

    static void registerWindowClass(const wchar_t *name, WNDPROC procedure);

private:
    static LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool handle(UINT message);
    bool adopted() const;
    HWND topLevel() const;
    std::string describeView() const;

    NextFrameCallbackSource _nextFrameCallback;
    HWND _host = nullptr;
    HWND _view = nullptr;
    int _frames = 0;
    std::unique_ptr<TestScript> _script;
};

} // namespace tesk::win::testengine
