#include "playlist/index/content_library_index_bootstrap.h"

#include "content/models/playable_source.h"
#include "content/sources/m3u_parser.h"

#include <algorithm>

namespace tesk {

namespace {

// The library list behind each indexed section, in the order they are indexed.
struct IndexedList {
    ContentSection section;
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
        for (const ContentItemPtr &item : group.items) {
            const ContentAttributes &attributes = item->attributes();
            M3UEntry entry;
            entry.id = attributes.value(QStringLiteral("tvg-id"));
            if (entry.id.isEmpty())
                entry.id = attributes.value(QStringLiteral("tvg_id"));
            entry.name = item->title;
            entry.logo = item->img.value_or(QString());
            entry.group = group.title;
            entry.url = PlayableSource::resolveUrl(attributes);
            entry.section = section;
            if (section == ContentSection::series)
                entry.seriesTitle = item->title;
            if (item->kind() == ContentKind::movie)
                entry.year = filmYear(static_cast<const MovieItem &>(*item));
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
    for (ContentSection section : kAllContentSections) {
        manifest.counts[section] = 0;
        manifest.groups[section] = QStringList();
    }
    for (const IndexedList &list : kIndexedLists) {
        qint64 count = 0;
        QStringList titles;
        for (const ContentGroup &group : library.*list.groups) {
            count += group.items.size();
            if (!group.title.isEmpty())
                titles.append(group.title); // a title of two groups is listed twice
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
