#pragma once

#include <functional>

namespace tesk {

// The platform request to leave the application: the terms screen's Exit and the
// shell's double Back. It closes the program's windows and ends the event loop with
// exit code 0, like closing the window does.
class ApplicationExit {
public:
    static void request();

    // Replaces what request() does (tests observe the request instead of quitting);
    // an empty function restores the real exit.
    static void setHandlerForTesting(std::function<void()> handler);

    // Work that must land before the program goes (a film's watch position): `busy`
    // tells whether some is still under way. finishWorkBeforeQuit() runs the event loop
    // until none is, at most `boundMs` of real time; the root calls it as the event
    // loop ends, after closing its pages.
    static void addWorkBeforeQuit(std::function<bool()> busy);
    static void finishWorkBeforeQuit(int boundMs);
};

} // namespace tesk
