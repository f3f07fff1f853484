/*
 * Chooses between the catalogue store and the in-memory index for a row of films, and forwards the
 * store's reads. The answer obtained once in open decides every later readsFromStore call, so a
 * source left at its defaults sends all rows to the index. Rows read from the store can then be
 * mapped back to places in the index's own list, which fails as a whole if one row has no match.
 */
#include "playlist/index/films_row_source.h"

#include "catalog/active_sources_registry.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/playlist_index_reader.h"

#include <algorithm>

namespace tesk {

QStringList FilmsRowSource::activeHashes(const ActiveSourcesRegistry &sources, const PlaylistIndexReader &index)
{
    QStringList hashes = sources.hashes();
    if (hashes.isEmpty() && index.currentHash())
        hashes << *index.currentHash();
    return hashes;
}

QCoro::Task<FilmsRowSource> FilmsRowSource::open(CatalogEntryStore *store, QStringList hashes)
{
    FilmsRowSource source;
    source.m_store = store;
    source.m_hashes = std::move(hashes);
    // With no hashes the store is never touched and the flag stays false.
    if (!source.m_hashes.isEmpty()) {
        QCoro::Task<bool> asking = store->hasSection(source.m_hashes.first(), ContentSection::movies);
        source.m_storeHolds = co_await std::move(asking);
    }
    co_return source;
}

bool FilmsRowSource::readsFromStore(Row row, const std::optional<QSet<QString>> &groupTitles) const
{
    if (!m_storeHolds)
        return false;
    switch (row) {
    case Row::providerGroup:
        return groupTitles && !groupTitles->isEmpty();
    case Row::myList:
    case Row::history:
    case Row::recent:
        return true;
    case Row::yearGroup:
    case Row::otherPinned:
        return false;
    }
    return false;
}

QCoro::Task<M3UEntryList> FilmsRowSource::groupFilms(const QSet<QString> &groupTitles) const
{
    // A set has no defined order, so the titles reach the store in arbitrary order.
    return m_store->pageAll(m_hashes, QStringList(groupTitles.begin(), groupTitles.end()));
}

std::optional<QList<int>> FilmsRowSource::positionsIn(const M3UEntryList &films, const M3UEntryList &rows)
{
    QList<int> positions;
    positions.reserve(rows.size());
    const qsizetype count = films.size();
    const auto byPosition = [](const M3UEntry &film, qint64 position) { return film.index < position; };
    qsizetype next = 0; // past the last row found
    for (const M3UEntry &row : rows) {
        // The store reads a group in playlist order: each row is sought from the last one
        // on, in steps that double, so a group of twenty thousand among a hundred
        // thousand films touches a few films per row, not a halving of the whole list.
        qsizetype from = next > 0 && films[next - 1].index < row.index ? next : 0;
        // A row that does not come after the last match starts again at 0, so repeated or backward
        // rows are still found, at a higher cost.
        qsizetype to = from;
        // With films at 0, 1, 2… and a first row at 10, `to` goes 0, 2, 5, 10 and the search
        // covers places 6 to 10.
        for (qsizetype step = 1; to < count && films[to].index < row.index; step *= 2) {
            from = to + 1;
            to = from + step;
        }
        // `to` itself may be the match, hence the + 1; it may also have jumped past the end, hence
        // the min.
        const auto found =
                std::lower_bound(films.cbegin() + from, films.cbegin() + std::min(to + 1, count), row.index, byPosition);
        if (row.index < 0 || found == films.cend() || found->index != row.index || !(found->url == row.url))
            return std::nullopt;
        next = found - films.cbegin() + 1;
        positions << int(next - 1);
    }
    return positions;
}

QCoro::Task<OrderedMap<QString, M3UEntry>> FilmsRowSource::filmsByContentIds(QStringList ids) const
{
    // first() needs a non-empty list, which a true readsFromStore guarantees.
    return m_store->entriesByContentIds(m_hashes.first(), std::move(ids));
}

QCoro::Task<M3UEntryList> FilmsRowSource::recentFilms() const
{
    return m_store->recentByYearAll(m_hashes);
}

} // namespace tesk
