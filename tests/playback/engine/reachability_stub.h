#pragma once

#include "playback/engine/internet_reachability.h"

namespace tesk::testing {

// A network state chosen by the test: answers `online` and counts what was
// asked.
class ReachabilityStub final : public InternetReachability {
public:
    explicit ReachabilityStub(bool online = true)
        : online(online)
    {
    }
    QCoro::Task<bool> hasInternet() override
    {
        ++probes;
        co_return online;
    }
    void invalidate() override { ++invalidations; }

    bool online;
    int probes = 0;
    int invalidations = 0;
};

} // namespace tesk::testing
