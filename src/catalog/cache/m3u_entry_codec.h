#pragma once

#include "content/models/m3u_entry.h"
#include "platform/json/json.h"

#include <optional>

namespace tesk {

// The stored object of one playlist entry, shared by the section files and the
// catalogue store. Keys in this order: "n", "u", "g", "s" always; "i" and "l" only
// when not empty; "st", "se", "ep", "et" (only with `includeEpisodeTitle`) and "y"
// whenever present ("st" also when empty); "x" only when the index is 0 or more;
// "sub" only when not empty. "s" is the section's position (0 live ... 4 channels247).
Json entryToJson(const M3UEntry &entry, bool includeEpisodeTitle);

// Reads an entry object. "n", "u", "g" (strings) and "s" (integer 0 to 4) are
// required; "i", "l", "sub" default to empty text, "x" to -1, the optional fields to
// none (null counts as absent there). A value of the wrong JSON type (a number with
// a fraction or exponent is not an integer) gives nullopt. Unknown keys are ignored.
std::optional<M3UEntry> entryFromJson(const Json &object);

} // namespace tesk
