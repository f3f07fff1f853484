#pragma once

#include <QCoro/QCoroTask>

namespace tesk {

// What the players ask about the network when a stream fails: is the internet
// reachable at all (to tell "offline" from "server down"), and forgetting the
// remembered answer before a new stream opens. An interface so the players can be
// run against a network state of the caller's choosing.
class InternetReachability {
public:
    virtual ~InternetReachability() = default;
    // True when the internet answers; never throws.
    virtual QCoro::Task<bool> hasInternet() = 0;
    // Drops a remembered answer, so the next hasInternet() probes afresh.
    virtual void invalidate() = 0;

    // The process-wide probe (ConnectivityProbe).
    static InternetReachability &standard();
};

} // namespace tesk
