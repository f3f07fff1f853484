/*
 * Flattens a library's nested groups into one entry list per section and sums the same groups into
 * a manifest. A table pairs each indexed section with the library member that holds its groups,
 * and both halves of the result loop over it, so a section's entries and its count come from the
 * same list. Nothing is kept between calls.
 */
#include "playlist/index/content_library_index_bootstrap.h"

#include "content/models/entry_text_bounds.h"
#include "content/models/playable_source.h"
#include "content/sources/m3u_parser.h"
#include "platform/text/text_bound.h"

#include <algorithm>

namespace tesk {

namespace {

// The library list behind each indexed section, in the order they are indexed.
struct IndexedList {
    ContentSection section;
    // A pointer to member, so one constexpr table serves whichever library is passed in.
    const ContentGroupList ContentLibrary::*groups;
};
constexpr IndexedList kIndexedLists[] = {
    {ContentSection::live, &ContentLibrary::ch},
    {ContentSection::movies, &ContentLibrary::mo},
    {ContentSection::series, &ContentLibrary::se},
    {ContentSection::radio, &ContentLibrary::ra},
};

std::optional<int> filmYear(const MovieItem &movie)
{
    // A year field counts only if all of it is a number: " 1999 " gives 1999, while "1999-05"
    // fails toInt and the title is parsed instead.
    if (movie.year) {
        bool ok = false;
        const int year = movie.year->trimmed().toInt(&ok);
        if (ok)
            return year;
    }
    return parseMovieYear(movie.title);
}

} // namespace

M3UEntryList ContentLibraryIndexBootstrap::entriesFromGroups(const ContentGroupList &groups, ContentSection section)
{
    M3UEntryList entries;
    qint64 position = 0;
    for (const ContentGroup &group : groups) {
        // Items are dereferenced unchecked, so a group must not hold a null pointer.
        for (const ContentItemPtr &item : group.items) {
            const ContentAttributes &attributes = item->attributes();
            M3UEntry entry;
            entry.id = attributes.value(QStringLiteral("tvg-id"));
            if (entry.id.isEmpty())
                entry.id = attributes.value(QStringLiteral("tvg_id"));
            entry.id = EntryTextBounds::cutText(entry.id);
            entry.name = EntryTextBounds::cutText(item->title);
            entry.logo = text_bound::firstUnits(item->img.value_or(QString()), EntryTextBounds::kPictureAddress);
            entry.group = EntryTextBounds::cutText(group.title);
            entry.url = text_bound::firstUnits(PlayableSource::resolveUrl(attributes), EntryTextBounds::kStreamAddress);
            entry.section = section;
            if (section == ContentSection::series)
                entry.seriesTitle = entry.name;
            // The cast is unchecked and relies on kind() reporting movie only for a MovieItem.
            if (item->kind() == ContentKind::movie)
                entry.year = filmYear(static_cast<const MovieItem &>(*item));
            // The counter runs across groups: groups of 2 and 3 items give 0, 1 and then 2, 3, 4.
            entry.index = position++;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

PlaylistManifest ContentLibraryIndexBootstrap::manifestFromLibrary(const ContentLibrary &library,
                                                                       const QString &hash)
{
    PlaylistManifest manifest;
    manifest.hash = hash;
    // Every section gets a key first, so one without a list here still reads as zero entries and
    // no groups.
    for (ContentSection section : kAllContentSections) {
        manifest.counts[section] = 0;
        manifest.groups[section] = QStringList();
    }
    for (const IndexedList &list : kIndexedLists) {
        qint64 count = 0;
        QStringList titles;
        for (const ContentGroup &group : library.*list.groups) {
            // Items of an untitled group are counted although no title is listed for it, so the
            // total still matches the entries built.
            count += group.items.size();
            if (!group.title.isEmpty())
                titles.append(EntryTextBounds::cutText(group.title)); // a title of two groups is listed twice
        }
        std::sort(titles.begin(), titles.end());
        manifest.counts[list.section] = count;
        manifest.groups[list.section] = titles;
        manifest.total += count;
    }
    return manifest;
}

ContentLibraryIndexBootstrap::Result ContentLibraryIndexBootstrap::build(const ContentLibrary &library,
                                                                       const QString &hash)
{
    Result result;
    result.manifest = manifestFromLibrary(library, hash);
    for (const IndexedList &list : kIndexedLists)
        result.sections[list.section] = entriesFromGroups(library.*list.groups, list.section);
    return result;
}

} // namespace tesk
