#pragma once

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

    // From per-kind lists of group item counts (channels, movies, series, radio, games).
    template <typename Counts>
    static SectionAvailability fromGroupItemCounts(const Counts &live, const Counts &movies, const Counts &series,
                                                   const Counts &radio, const Counts &games)
    {
        return {anyNonEmpty(live), anyNonEmpty(movies), anyNonEmpty(series), anyNonEmpty(radio), anyNonEmpty(games)};
    }

    friend bool operator==(const SectionAvailability &, const SectionAvailability &) = default;

private:
    template <typename Counts>
    static bool anyNonEmpty(const Counts &counts)
    {
        for (auto count : counts)
            if (count > 0)
                return true;
        return false;
    }
};

} // namespace tesk
