#pragma once

#include <QHashFunctions>
#include <QStringView>

#include <cstddef>

namespace tesk {

// Hash and equality of texts by their characters, so that a map keyed by QString is
// searched with a view (no string made for each look-up).
struct TextViewHash {
    using is_transparent = void;
    size_t operator()(QStringView text) const noexcept { return qHash(text); }
};
struct TextViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

} // namespace tesk
