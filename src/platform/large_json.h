#pragma once

#include "platform/json.h"

#include <QByteArray>

#include <optional>

namespace tesk::json {

// Parses `bytes` exactly as json::parse does (a repeated member keeps its first place
// and takes its last value; nullopt for malformed text), in time linear in the size
// of the text. json::parse looks every member it adds up among the members read
// before it, so an object of 20,000 members costs some 200 million key comparisons;
// use this one for documents that may hold such objects (a synced watch history).
std::optional<Json> parseLarge(const QByteArray &bytes);

} // namespace tesk::json
