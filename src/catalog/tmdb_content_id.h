#pragma once

#include "content/models/m3u_entry.h"

#include <QString>

#include <optional>

namespace tesk {

// What the movie databases are asked for a title: the cleaned title (empty when
// nothing is left of it) and the year, when one is known.
struct TmdbSearchQuery {
    QString title;
    std::optional<int> year;
};

// The content id: the stable key under which a title's metadata is fetched and
// cached, and by which the catalogue store, the user's list and pinned groups know a
// title. Its form must not change between versions.
//   "tmdb_<n>" when the entry id carries a TMDB id;
//   else the cleaned lower-case title with every code unit outside a-z/0-9 turned
//   into "_", then "_" and the year (or "0").
class TmdbContentId {
public:
    static QString contentIdFor(const M3UEntry &entry);
    // The number after "tmdb" or "id" (optional "-") in the lower-cased id; none when
    // there is none or it does not fit in 64 bits.
    static std::optional<qint64> extractTmdbId(const QString &id);
    // Year: `explicitYear` when given, else the one in the title.
    static TmdbSearchQuery buildTmdbQuery(const QString &title, std::optional<int> explicitYear = std::nullopt);
};

} // namespace tesk
