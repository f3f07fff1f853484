#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// Whether editing a protected source asks for the security PIN, and the asking. Off
// until the security service is plugged in (the start sequence does that).
struct ProtectedSourcePinCheck {
    std::function<bool()> pinEnabled;
    // True when the right PIN was entered.
    std::function<QCoro::Task<bool>()> ask;

    bool enabled() const { return pinEnabled && ask && pinEnabled(); }

    // The process-wide check the manager page uses.
    static ProtectedSourcePinCheck &instance()
    {
        static ProtectedSourcePinCheck check;
        return check;
    }
};

} // namespace tesk
