#pragma once

#include <QCoro/QCoroTask>

namespace tesk {

// The live guide provider's refresh of its guide address from the active guide
// source of the IPTV accounts. Called after a playlist's account and guide were
// detected, so the live screen's own guide download follows the new account.
class LiveEpgInitializer {
public:
    virtual ~LiveEpgInitializer() = default;
    // Never fails.
    virtual QCoro::Task<> initialize() = 0;
};

} // namespace tesk
