/*
 * Answers reachability questions by forwarding them to the static ConnectivityProbe, through one
 * stateless object that standard() creates on its first call and then shares.
 */
#include "playback/engine/internet_reachability.h"

#include "content/network/connectivity_probe.h"

namespace tesk {

namespace {
class ConnectivityProbeReachability final : public InternetReachability {
public:
    QCoro::Task<bool> hasInternet() override { return ConnectivityProbe::hasInternet(); }
    void invalidate() override { ConnectivityProbe::reset(); }
};
} // namespace

InternetReachability &InternetReachability::standard()
{
    static ConnectivityProbeReachability probe;
    return probe;
}

} // namespace tesk
