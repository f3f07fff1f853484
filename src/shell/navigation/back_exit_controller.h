#pragma once

#include <QtGlobal>

#include <optional>

namespace tesk {

// The double-Back rule of the menu: a second Back at most two seconds after the first
// leaves the application. Reads the process clock in microseconds.
class BackExitController {
public:
    static constexpr qint64 kWindowMicros = 2'000'000;

    // True when a first press is stored and now is at most 2,000,000 µs after it (the
    // stored time is then kept); otherwise stores now as the first press.
    bool shouldExit();

private:
    std::optional<qint64> m_lastPressMicros;
};

} // namespace tesk
