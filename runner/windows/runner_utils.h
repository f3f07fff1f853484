// Console and command-line helpers of the program's start-up.
#pragma once

#include <string>
#include <vector>

namespace tesk::win {

// Opens a console of the program's own and points the standard output and error
// streams, the program's and the engine's, at it.
void openConsoleForDebugging();

// The process's arguments after the program name, in UTF-8, in order. An argument that
// is not valid UTF-16 (a lone surrogate) keeps its place as an empty string.
std::vector<std::string> commandLineArgumentsUtf8();

} // namespace tesk::win
