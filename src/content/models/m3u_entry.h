#pragma once

#include "content/models/compact_optional_int.h"
#include "content/models/entry_address.h"
#include "content/models/optional_text.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace tesk {

// The section of a playlist entry. The numeric value is stored (section files,
// catalogue store); the names appear in file names and manifests.
enum class ContentSection : int { live = 0, series = 1, movies = 2, radio = 3, channels247 = 4 };

inline constexpr std::array<ContentSection, 5> kAllContentSections{
    ContentSection::live, ContentSection::series, ContentSection::movies, ContentSection::radio,
    ContentSection::channels247};

// "live", "series", "movies", "radio" or "channels247".
QString contentSectionName(ContentSection section);
// The section of a name; nullopt for anything else.
std::optional<ContentSection> contentSectionFromName(const QString &name);
// The section of a stored index; nullopt when out of range.
std::optional<ContentSection> contentSectionFromIndex(int index);

// One playlist entry. Immutable value; no equality of its own.
struct M3UEntry {
    QString id;    // "tvg-id", trimmed
    QString name;  // display title
    EntryAddress logo; // "tvg-logo", trimmed
    QString group; // "group-title", trimmed
    EntryAddress url;  // stream address, trimmed
    ContentSection section = ContentSection::live;
    CompactOptionalInt year; // beside the section: they share eight bytes
    OptionalText seriesTitle;
    CompactOptionalInt season;
    CompactOptionalInt episode;
    OptionalText episodeTitle;
    qint64 index = -1;   // ordinal in its playlist; -1 when built from another record
    EntryAddress subtitle; // external subtitle address; empty when none

    // "[" + SECTION + "] " + name + " (grupo: " + group + ")", for diagnostics.
    QString toString() const;
};

using M3UEntryList = QList<M3UEntry>;

// Series title, season, episode and optional episode title split from an entry title.
struct EpisodeInfo {
    QString seriesTitle;
    int season = 0;
    int episode = 0;
    OptionalText episodeTitle;
};

} // namespace tesk

// Section lists hold hundreds of thousands of entries: growing them moves the
// bytes instead of move-constructing every entry (all members are relocatable).
Q_DECLARE_TYPEINFO(tesk::M3UEntry, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(tesk::M3UEntry)
