#pragma once

namespace tesk {

// Outcome of one PIN check.
enum class PinCheck {
    accepted,
    rejected, // wrong PIN (counted), or no PIN stored
    locked,   // too many wrong PINs: refused without looking at the PIN
};

} // namespace tesk
