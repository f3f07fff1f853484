// The test engine's ordered call log: one line per event, appended to the file named by
// the environment variable TESK_TEST_ENGINE_LOG (nothing is written without it). Each
// line is written and closed at once, so the log survives however the program ends.
#pragma once

#include <string>

namespace tesk::win::testengine {

void logLine(const std::string &line);

// Whether a top-level window is visible, its place and size, for log lines.
std::string describeWindow(void *window);

} // namespace tesk::win::testengine
