#pragma once

#include <stdexcept>

namespace tesk {

// A server answer whose shape makes the whole load fail (a genre list holding
// something other than text, a container that is not an object). Thrown inside an
// adapter and caught at the edge of its load, which reports "Load failed:
// SourceFormatError"; it never leaves the adapter.
class SourceFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // The error result a load that met this failure returns.
    static constexpr const char *kLoadFailedMessage = "Load failed: SourceFormatError";
};

} // namespace tesk
