#pragma once

#include <optional>

namespace tesk {

// A replacement of an optional field in a copyWith: absent (`std::nullopt`) keeps the
// field, a given value replaces it, and a given none (`std::optional<T>()`) clears it.
//
//     source.copyWith({.epgUrl = std::optional<QString>()}); // clears epgUrl
template <typename T>
using Replacement = std::optional<std::optional<T>>;

} // namespace tesk
