#pragma once

#include <QString>

#include <optional>

namespace tesk {

// Which image address a poster or backdrop slot shows. Playlists often give an episode
// still, a screenshot or an archive frame where a poster is expected, and TMDB sometimes
// offers a poster-like image as a backdrop. Pure functions of their texts; "empty" means
// none or the empty text.
class ImagePriorityResolver {
public:
    static bool isValidBackdropUrl(const std::optional<QString> &address);
    static bool isValidSeriesVisual(const std::optional<QString> &address);
    static bool isInvalidSeriesPosterSource(const std::optional<QString> &address);
    // A public-archive frame (NASA's image library, Wikimedia uploads, the Internet
    // Archive's image service) rather than a poster.
    static bool isArchiveFrameNotPoster(const std::optional<QString> &address);

    static std::optional<QString> resolveSeriesPosterTmdbOnly(const std::optional<QString> &fanartPoster,
                                                              const std::optional<QString> &tmdbPoster);
    static std::optional<QString> resolveMoviePoster(const std::optional<QString> &fanartPoster,
                                                     const std::optional<QString> &entryLogo,
                                                     const std::optional<QString> &tmdbPoster,
                                                     const std::optional<QString> &providerLogo = std::nullopt);

    // Any of the fragments that give away an episode still or screenshot.
    static bool looksLikeEpisodeImage(const QString &address);
};

} // namespace tesk
