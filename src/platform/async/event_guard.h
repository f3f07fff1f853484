#pragma once

#include <exception>
#include <utility>

namespace tesk {

// Runs one event delivery so that a C++ exception escaping an event handler is
// reported instead of unwinding through Qt (which is not exception-safe) and ending
// the program. `report` receives the error's text; the delivery then counts as not
// handled. Header-only: the program's application object uses it around every event.
template <typename Deliver, typename Report>
bool deliverGuarded(Deliver &&deliver, Report &&report) noexcept
{
    try {
        return std::forward<Deliver>(deliver)();
    } catch (const std::exception &error) {
        try {
            report(error.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            report("unknown exception");
        } catch (...) {
        }
    }
    return false;
}

} // namespace tesk
