#pragma once

#include "content/models/content_library.h"

namespace tesk {

// Which kinds of content the active playlist has: each flag is true when the library
// has at least one group of that kind holding at least one item.
struct SectionAvailability {
    bool hasLive = false;
    bool hasMovies = false;
    bool hasSeries = false;
    bool hasRadio = false;
    bool hasGames = false;

    // What a playlist that was never loaded is assumed to have.
    static constexpr SectionAvailability everyKind() { return {true, true, true, true, false}; }

    // Channels, movies, series, radio and games of `library`.
    static SectionAvailability fromLibrary(const ContentLibrary &library)
    {
        return {anyItems(library.ch), anyItems(library.mo), anyItems(library.se), anyItems(library.ra),
                anyItems(library.ga)};
    }

    friend bool operator==(const SectionAvailability &, const SectionAvailability &) = default;

private:
    static bool anyItems(const ContentGroupList &groups)
    {
        for (const ContentGroup &group : groups)
            if (!group.items.isEmpty())
                return true;
        return false;
    }
};

} // namespace tesk
