#pragma once

#include <QString>

namespace tesk {

// Where the metadata services live and the keys built into the program. Fixed when the
// program is built (the built-in keys are empty unless given then); tests point the
// hosts at their own servers.
struct MetadataEndpoints {
    QString tmdbApiBase;   // "https://api.themoviedb.org"
    QString tmdbImageBase; // "https://image.tmdb.org"
    QString omdbBase;      // "https://www.omdbapi.com"
    QString fanartBase;    // "https://webservice.fanart.tv"
    QString builtinTmdbToken;
    QString builtinOmdbKey;

    static MetadataEndpoints builtIn();
    static const MetadataEndpoints &current();
    // Replaces the endpoints for the whole process (tests).
    static void set(const MetadataEndpoints &endpoints);
};

} // namespace tesk
