// A small Windows helper for the Windows program's tests, run under Wine:
//   runner_probe set-theme absent|0|1|text  the user's "apps use light theme" setting
//                                         (text: the string "0" instead of a number)
//   runner_probe set-logpixels absent|N   the system DPI Wine reports
//   runner_probe run-lone-surrogate EXE   starts EXE with the arguments
//                                         before, x<U+D800>y, after and returns its exit code
//   runner_probe run-piped EXE            starts EXE with its output on a pipe, prints
//                                         what came through and returns its exit code
//   runner_probe run-debugged EXE         starts EXE under this helper as its debugger,
//                                         without a console, and returns its exit code
//   runner_probe resources EXE            prints the icon, version block and manifest of EXE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Writes or deletes one value under the current user's key and returns the helper's exit code: 0
// when done, 2 when the registry call failed. Deleting a value that is not there counts as done,
// so "absent" can be asked for repeatedly.
int setDword(const wchar_t *key, const wchar_t *name, const wchar_t *value)
{
    if (std::wstring(value) == L"absent") {
        const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : 2;
    }
    if (std::wstring(value) == L"text") {
        const wchar_t text[] = L"0";
        // The size is in bytes and includes the terminator: two wide characters, 4 bytes.
        return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text, sizeof(text)) == ERROR_SUCCESS ? 0 : 2;
    }
    const DWORD number = static_cast<DWORD>(_wtoi(value));
    return RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &number, sizeof(number)) == ERROR_SUCCESS ? 0 : 2;
}

// Waits without a time limit and takes over the handle: it is closed here, so callers must not use
// it afterwards. They close the thread handle themselves.
int exitCodeOf(HANDLE process)
{
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // Codes with the top bit set turn negative, so 0xC0000005 comes back as -1073741819 with the
    // same bits.
    return static_cast<int>(code);
}

int runLoneSurrogate(const std::wstring &program)
{
    std::wstring commandLine = L"\"" + program + L"\" before x";
    commandLine += static_cast<wchar_t>(0xD800);
    commandLine += L"y after";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // With no separate program name, Windows takes it from the start of the command line, hence
    // the quotes for paths with spaces. The call may write into that buffer, so it gets the
    // string's own mutable data.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return 3;
    CloseHandle(process.hThread);
    return exitCodeOf(process.hProcess);
}

int runPiped(const std::wstring &program)
{
    // TRUE makes both pipe ends inheritable, which the child's end needs.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return 3;
    // Takes inheritance back from the read end, so the child receives only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Without this flag the three handles below would be ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 3;
    CloseHandle(process.hThread);
    CloseHandle(writeEnd); // the child holds its own copy; reading ends when it exits
    std::string received;
    char buffer[4096];
    DWORD count = 0;
    // Reads to the end before waiting for the exit code: a child that fills the pipe blocks until
    // somebody empties it, so waiting first could hang both. ReadFile fails once the last write
    // end is closed, which ends the loop.
    while (ReadFile(readEnd, buffer, sizeof(buffer), &count, nullptr) && count > 0)
        received.append(buffer, count);
    CloseHandle(readEnd);
    std::printf("received through the pipe: %s\n", received.c_str());
    return exitCodeOf(process.hProcess);
}

int runDebugged(const std::wstring &program)
{
    // Done before the start, so the child has no console of this helper to inherit.
    FreeConsole();
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // Only the program itself is debugged, not processes it starts, so the exit event below can
    // only be its own.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process))
        return 3;
    CloseHandle(process.hThread);
    // The program stands still after each event until ContinueDebugEvent, so every pass through
    // the loop must reach that call.
    for (;;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, INFINITE))
            return 3;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            // The event hands over an open file handle that the debugger has to close; it can be
            // null. The same goes for each loaded DLL.
            if (event.u.CreateProcessInfo.hFile)
                CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is ours to swallow; every other exception is the program's.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        }
        // The exit event must be continued as well before waiting on the process: it cannot finish
        // ending while the event is pending, and the wait has no limit.
        const bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        if (exited)
            return exitCodeOf(process.hProcess);
    }
}

// Asks for the size first, which counts the terminator: "ab" gives 3, so the string is made 2 long
// and the second call's terminator lands on the string's own. A failed conversion (0) and an empty
// text (1) both give an empty string.
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

int printResources(const std::wstring &program)
{
    // Mapped as data only, so none of the program's code runs. Returns 3 when this fails, and 4
    // further down when there is no version block.
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        return 3;
    std::printf("icon 101: %s\n", FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON) ? "present" : "absent");
    if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(module, manifest)));
        // The resource is not zero-terminated, so its size limits the print. The text lies inside
        // the module and has to be printed before FreeLibrary.
        std::printf("manifest: %.*s\n", static_cast<int>(SizeofResource(module, manifest)), text);
    }
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::string block(size, '\0');
    if (!size || !GetFileVersionInfoW(program.c_str(), 0, size, block.data()))
        return 4;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The result points into `block` and is not freed separately. Each 32-bit half holds two
    // numbers: 0x00010002 and 0x00030004 print as 1.2.3.4.
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length))
        std::printf("numeric file version: %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    for (const wchar_t *name : {L"ProductName", L"InternalName", L"FileDescription", L"OriginalFilename",
                                L"FileVersion", L"ProductVersion"}) {
        wchar_t *value = nullptr;
        // Only the string table with exactly this name is searched. A name missing from it prints
        // no line, and the result is still 0.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &length))
            std::printf("%s: %s\n", utf8(name).c_str(), utf8(value).c_str());
    }
    return 0;
}

} // namespace

// Returns 2 for a missing argument or an unknown command. For the run commands the result is the
// started program's own exit code, so a test can read it straight from this helper.
int wmain(int argc, wchar_t **argv)
{
    if (argc < 3)
        return 2;
    const std::wstring command = argv[1];
    if (command == L"set-theme")
        return setDword(L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
                        argv[2]);
    if (command == L"set-logpixels")
        return setDword(L"Control Panel\\Desktop", L"LogPixels", argv[2]);
    if (command == L"run-lone-surrogate")
        return runLoneSurrogate(argv[2]);
    if (command == L"run-piped")
        return runPiped(argv[2]);
    if (command == L"run-debugged")
        return runDebugged(argv[2]);
    if (command == L"resources")
        return printResources(argv[2]);
    return 2;
}
