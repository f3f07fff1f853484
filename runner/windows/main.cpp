// The Windows program: opens a console when one is wanted, prepares COM, describes the
// application to the UI engine, opens the window (which starts the engine) and runs the
// message loop until the window is closed. No application logic lives here.
#include "engine_window.h"
#include "runner_utils.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <utility>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // Started from a console, the program writes to it; under a debugger without one it
    // opens its own; from the desktop it has none.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        tesk::win::openConsoleForDebugging();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    tesk::win::EngineProject project;
    project.assetFolder = L"data\\assets";
    project.icuDataFile = L"data\\icudtl.dat";
    project.applicationLibrary = L"data\\app.so";
    project.entryArguments = tesk::win::commandLineArgumentsUtf8();

    tesk::win::EngineWindow window(std::move(project));
    if (!window.create(L"tesk_player", {10, 10}, {1280, 720}))
        return EXIT_FAILURE;
    window.setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
