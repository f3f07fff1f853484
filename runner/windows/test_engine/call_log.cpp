/*
 * Appends lines to the test log and formats a window's state for them; the path is read from the
 * environment on each call.
 */
#include "call_log.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace tesk::win::testengine {

void logLine(const std::string &line)
{
    const char *path = std::getenv("TESK_TEST_ENGINE_LOG");
    if (!path || !*path)
        return;
    if (FILE *file = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

std::string describeWindow(void *window)
{
    const HWND handle = static_cast<HWND>(window);
    RECT frame{};
    GetWindowRect(handle, &frame);
    RECT client{};
    GetClientRect(handle, &client);
    char text[160];
    // Sizes are differences of edges: left 10 and right 1290 give a width of 1280. Even six
    // numbers of full length fit the buffer.
    std::snprintf(text, sizeof(text), "window=%ld,%ld,%ldx%ld visible=%d client=%ldx%ld", frame.left, frame.top,
                  frame.right - frame.left, frame.bottom - frame.top, IsWindowVisible(handle) ? 1 : 0,
                  client.right - client.left, client.bottom - client.top);
    return text;
}

} // namespace tesk::win::testengine
