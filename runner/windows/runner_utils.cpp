/*
 * Prepares the console streams and the UTF-8 arguments that the program's start-up needs before
 * the engine runs.
 */
#include "runner_utils.h"

#include "engine_embedding.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>
#include <shellapi.h>

namespace tesk::win {

namespace {

std::string toUtf8(const wchar_t *text)
{
    // The first call only measures. WC_ERR_INVALID_CHARS makes a lone surrogate fail with 0
    // instead of being replaced.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) // the size counts the terminating zero
        return {};
    std::string converted(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, converted.data(), size,
                                            nullptr, nullptr);
    if (written <= 0)
        return {};
    // Drops the terminator that the conversion wrote: one two-byte character gives a size of 3 and
    // a string of 2.
    converted.resize(static_cast<size_t>(written) - 1);
    return converted;
}

} // namespace

void openConsoleForDebugging()
{
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    // Comes last, once the C streams point at the console the engine is to follow.
    resyncEngineOutputStreams();
}

std::vector<std::string> commandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> converted;
    for (int index = 1; index < count; ++index)
        converted.push_back(toUtf8(arguments[index]));
    // One call frees the whole argument array; the strings were copied above.
    LocalFree(arguments);
    return converted;
}

} // namespace tesk::win
