/*
 * Picks the entries or series of a pinned row by comparing them with the ids of the user's list or
 * of the history. Favourites and the user's list share one path, a filter pass that keeps the
 * input order. The history path first groups its input under the possible ids and then walks the
 * history, so the result follows the history's order. Entries can match by address, content id or
 * series key, series by their key alone. The recent kind gives an empty result in both public
 * matchers.
 */
#include "profiles/user_content/pinned_content_filter.h"

#include "content/history/entry_ids.h"

#include "catalog/tmdb_content_id.h"
#include "profiles/user_content/content_id_prefilter.h"

#include <QHash>
#include <QSet>

namespace tesk {

namespace {

// Trimming and lower-casing make keys agree across spellings: group " Drama " with title "Dark"
// gives "series:drama:dark".
QString seriesKey(const QString &group, const QString &title)
{
    return QStringLiteral("series:") + group.trimmed().toLower() + QLatin1Char(':') + title.trimmed().toLower();
}

// The lists keep addresses in list form (userListId): entries' full addresses are
// matched through the index, which turns only likely matches into that form.
bool matchesIdSet(const M3UEntry &entry, const QSet<QString> &ids, const UserListAddressIndex &addresses,
                  const ContentIdPrefilter &contentIds)
{
    if (!entry.url.isEmpty() && addresses.contains(entry.url))
        return true;
    // The prefilter only says an id is possible; the lookup in the set decides. Its order matters
    // for cost, as the content id is worked out only after the prefilter agrees.
    if (contentIds.mayMatch(entry) && ids.contains(TmdbContentId::contentIdFor(entry)))
        return true;
    return entry.section == ContentSection::series && ids.contains(PinnedContentFilter::seriesIdOf(entry));
}

using PositionMap = QHash<QString, QList<qsizetype>>;

// Files each accepted position under every id it can be found by, then looks the history ids up in
// turn. One id may give several positions, such as all episodes of a series, and these stay in
// entry order.
QList<qsizetype> historyPositions(const M3UEntryList &entries, const QStringList &historyIds,
                                  const PinnedContentFilter::EntryTest &include)
{
    const UserListAddressIndex addresses(historyIds);
    // A films section holds 100,000 titles and more: only those that may carry a
    // listed content id have it worked out, so the row costs what the history holds.
    const ContentIdPrefilter contentIds(historyIds);
    PositionMap byAddress;
    PositionMap byContentId;
    PositionMap bySeries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const M3UEntry &entry = entries[i];
        if (include && !include(entry))
            continue;
        // Filed under the id that idOf returns, not the entry's own address, because the lookups
        // below use the history's ids.
        if (const QString listed = addresses.idOf(entry.url); !listed.isEmpty())
            byAddress[listed].append(i);
        if (contentIds.mayMatch(entry))
            if (const QString contentId = TmdbContentId::contentIdFor(entry); !contentId.isEmpty())
                byContentId[contentId].append(i);
        if (entry.section == ContentSection::series)
            bySeries[PinnedContentFilter::seriesIdOf(entry)].append(i);
    }
    QList<qsizetype> result;
    // An entry can be reached through several ids. If position 4 is found by the first history id
    // and again by the third, it keeps the place the first one gave it.
    QSet<qsizetype> taken;
    auto takeFrom = [&result, &taken](const PositionMap &map, const QString &id) {
        const auto found = map.constFind(id);
        if (found == map.constEnd())
            return;
        for (qsizetype position : *found) {
            if (!taken.contains(position)) {
                taken.insert(position);
                result.append(position);
            }
        }
    };
    for (const QString &id : historyIds) {
        if (id.isEmpty())
            continue;
        takeFrom(byAddress, id);
        takeFrom(byContentId, id);
        takeFrom(bySeries, id);
    }
    return result;
}

} // namespace

QString PinnedContentFilter::seriesId(const SeriesGroup &series)
{
    return seriesKey(series.group, series.title);
}

// Episodes with the same group and series title share one key, so a single listed series id
// matches them all.
QString PinnedContentFilter::seriesIdOf(const M3UEntry &entry)
{
    return seriesKey(entry.group, entry.seriesTitle.value_or(entry.name));
}

QList<qsizetype> PinnedContentFilter::matchM3uIndicesSync(const M3UEntryList &entries, const QStringList &historyIds,
                                                          PinnedKind kind, const QStringList &myListIds,
                                                          const EntryTest &include)
{
    switch (kind) {
    case PinnedKind::favorites:
    case PinnedKind::myList: {
        if (myListIds.isEmpty())
            return {};
        // The set answers the series and content id checks, while full addresses go through the
        // index. All three are built once, before the pass over the entries.
        const QSet<QString> ids(myListIds.cbegin(), myListIds.cend());
        const UserListAddressIndex addresses(myListIds);
        const ContentIdPrefilter contentIds(myListIds);
        QList<qsizetype> result;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if ((!include || include(entries[i])) && matchesIdSet(entries[i], ids, addresses, contentIds))
                result.append(i);
        }
        return result;
    }
    case PinnedKind::history:
        return historyPositions(entries, historyIds, include);
    case PinnedKind::recent:
        break;
    }
    return {};
}

QList<SeriesGroup> PinnedContentFilter::matchSeriesSync(const QList<SeriesGroup> &series, const QStringList &historyIds,
                                                        const SeriesTest &include, PinnedKind kind,
                                                        const QStringList &myListIds)
{
    switch (kind) {
    case PinnedKind::favorites:
    case PinnedKind::myList: {
        if (myListIds.isEmpty())
            return {};
        const QSet<QString> ids(myListIds.cbegin(), myListIds.cend());
        QList<SeriesGroup> result;
        for (const SeriesGroup &item : series) {
            if ((!include || include(item)) && ids.contains(seriesId(item)))
                result.append(item);
        }
        return result;
    }
    case PinnedKind::history: {
        // The pointers refer to elements of `series`, which is not changed while the map lives;
        // the matches are copied into the result. Of two series with the same key, the later one
        // replaces the earlier.
        QHash<QString, const SeriesGroup *> byId;
        for (const SeriesGroup &item : series) {
            if (!include || include(item))
                byId.insert(seriesId(item), &item);
        }
        QList<SeriesGroup> result;
        for (const QString &id : historyIds) {
            // Ids that are no series key of this list, such as those of films or channels, give a
            // null pointer and are passed over.
            if (const SeriesGroup *found = byId.value(id))
                result.append(*found);
        }
        return result;
    }
    case PinnedKind::recent:
        break;
    }
    return {};
}

} // namespace tesk
