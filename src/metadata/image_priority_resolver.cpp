/*
 * Judges image addresses by their text alone and picks a poster from several candidates. The
 * checks lower the address and look for telltale fragments, and nothing is downloaded. The movie
 * choice goes through the playlist entry's image, then the provider's logo, and ends in the series
 * choice, which both kinds of title share.
 */
#include "metadata/image_priority_resolver.h"

#include <QStringList>

namespace tesk {

namespace {

bool isEmpty(const std::optional<QString> &address)
{
    return !address || address->isEmpty();
}

bool containsAny(const QString &lowered, const QStringList &fragments)
{
    for (const QString &fragment : fragments)
        if (lowered.contains(fragment))
            return true;
    return false;
}

} // namespace

bool ImagePriorityResolver::looksLikeEpisodeImage(const QString &address)
{
    // The fragments must be in lower case, since the address is lowered before the comparison.
    // They match anywhere in it, folder names included: "/Season1/a.jpg" is taken for an episode
    // image through "season".
    static const QStringList keywords{
            "still",  "still_path", "episode",   "episodes",  "ep_",      "/ep/",    "-ep-",     "snap",
            "snapshot", "screen",   "screenshot", "capture",  "frame",    "preview", "thumb",    "thumbnail",
            "/thumbs/", "_thumb",   "temporada", "season",    "s01e",     "s02e",    "s03e",     "s04e",
            "s05e",   "s06e",       "s07e",      "s08e",      "s09e",     "s10e"};
    return containsAny(address.toLower(), keywords);
}

bool ImagePriorityResolver::isValidBackdropUrl(const std::optional<QString> &address)
{
    static const QStringList posterWords{"poster", "portada", "/poster/"};
    if (isEmpty(address) || looksLikeEpisodeImage(*address))
        return false;
    // Catches what the episode test lets through: "/Poster/1.jpg" holds no episode fragment but is
    // refused here for "poster".
    return !containsAny(address->toLower(), posterWords);
}

bool ImagePriorityResolver::isValidSeriesVisual(const std::optional<QString> &address)
{
    return !isEmpty(address) && !looksLikeEpisodeImage(*address);
}

bool ImagePriorityResolver::isInvalidSeriesPosterSource(const std::optional<QString> &address)
{
    return isEmpty(address) || looksLikeEpisodeImage(*address);
}

bool ImagePriorityResolver::isArchiveFrameNotPoster(const std::optional<QString> &address)
{
    if (isEmpty(address))
        return false;
    const QString lowered = address->toLower();
    return lowered.contains(QLatin1String("images-assets.nasa.gov")) ||
           lowered.contains(QLatin1String("upload.wikimedia.org")) ||
           lowered.contains(QLatin1String("archive.org/services/img"));
}

std::optional<QString> ImagePriorityResolver::resolveSeriesPosterTmdbOnly(const std::optional<QString> &fanartPoster,
                                                                        const std::optional<QString> &tmdbPoster)
{
    // The enriched poster wins although the fan-art one comes first in the parameters. Neither
    // address is tested for episode fragments.
    if (!isEmpty(tmdbPoster))
        return tmdbPoster;
    if (!isEmpty(fanartPoster))
        return fanartPoster;
    return std::nullopt;
}

std::optional<QString> ImagePriorityResolver::resolveMoviePoster(const std::optional<QString> &fanartPoster,
                                                               const std::optional<QString> &entryLogo,
                                                               const std::optional<QString> &tmdbPoster,
                                                               const std::optional<QString> &providerLogo)
{
    // Must come before the entry's own turn below. An entry image on upload.wikimedia.org gives
    // way to a TMDB poster, but with no TMDB poster it is still returned by the next test.
    if (isArchiveFrameNotPoster(entryLogo) && !isEmpty(tmdbPoster))
        return tmdbPoster;
    if (!isEmpty(entryLogo))
        return entryLogo; // a playlist's own image wins over TMDB otherwise
    // Unlike the entry's image, the provider's logo is refused when it looks like an episode
    // image, and the choice then falls to TMDB and fan-art.
    if (!isEmpty(providerLogo) && !isInvalidSeriesPosterSource(providerLogo))
        return providerLogo;
    return resolveSeriesPosterTmdbOnly(fanartPoster, tmdbPoster);
}

} // namespace tesk
