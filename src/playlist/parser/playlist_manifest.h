#pragma once

#include "content/models/m3u_entry.h"
#include "platform/json/json.h"
#include "platform/containers/ordered_map.h"
#include "platform/storage/safe_file.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tesk {

// A stored manifest that does not have the expected shape.
class ManifestFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Summary of one indexed playlist body: its content hash, how many entries each
// section holds and the provider group titles of each section. Sections are
// parsed into entries only on demand; this is what the index knows up front.
struct PlaylistManifest {
    QString hash;    // SHA-1 of the body's UTF-8 bytes, 40 lower-case hex digits
    qint64 total = 0; // entries over all sections
    OrderedMap<ContentSection, qint64> counts;
    OrderedMap<ContentSection, QStringList> groups;

    // {"hash":…, "total":…, "counts":{section name: count}, "groups":{section name: [titles]}},
    // members in map order.
    Json toJson() const;
    // The text json::dump(toJson()) gives, written title by title: a list of a million
    // groups costs its text, not a tree of a million nodes beside it.
    QByteArray toJsonBytes() const;
    // The same text handed to `write` a piece at a time (a megabyte or so), for a file
    // written without the whole text in memory; false as soon as a write fails.
    bool writeJsonTo(const SafeFile::PieceWriter &write) const;
    // Reads the form written by toJson. Throws ManifestFormatError when a member is
    // missing or has the wrong type. A member name that is no section counts as
    // "live"; the later of two such members wins.
    static PlaylistManifest fromJson(const Json &json);

    bool operator==(const PlaylistManifest &other) const = default;

private:
    // Writes the text into `out`, calling `spill` after each title (where `out` may be
    // emptied into a file); stops with false when it answers false.
    template <typename Spill>
    bool writeJsonInto(QByteArray &out, Spill spill) const;
};

} // namespace tesk
