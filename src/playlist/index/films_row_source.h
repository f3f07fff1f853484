#pragma once

#include "content/models/m3u_entry.h"
#include "platform/containers/ordered_map.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

class ActiveSourcesRegistry;
class CatalogEntryStore;
class PlaylistIndexReader;

// Where a row of the films screen is read from. Once the catalogue store holds the
// films of the active lists, a provider group's row, the own-list and history rows (by
// content id) and the recent row come from the store, which reads one group or a few
// hundred rows where the index would walk every film; every other row, and every row
// before the store holds them, is made from the index's films in memory, which the
// screen filters itself.
//
// A value made once per row load (open); the store is the process's, which outlives it.
class FilmsRowSource {
public:
    // The rows the films screen shows.
    enum class Row { providerGroup, yearGroup, myList, history, recent, otherPinned };

    // The hashes of the active lists; without a registered source the index's current
    // hash, so that a single list's films show from the store too.
    static QStringList activeHashes(const ActiveSourcesRegistry &sources, const PlaylistIndexReader &index);
    // Asks the store whether it holds the films of the first of `hashes` (nothing is
    // asked without one).
    static QCoro::Task<FilmsRowSource> open(CatalogEntryStore *store, QStringList hashes);

    bool storeHoldsFilms() const { return m_storeHolds; }
    // Whether `row` is read from the store. A provider group's row needs the provider
    // group titles behind it (`groupTitles`).
    bool readsFromStore(Row row, const std::optional<QSet<QString>> &groupTitles) const;

    // The store's reads, for the rows readsFromStore answers yes for.
    QCoro::Task<M3UEntryList> groupFilms(const QSet<QString> &groupTitles) const;
    // Where each of `rows` (a group read from the store) stands in `films`, the index's
    // films in memory, in the rows' order: a row is the film at its playlist position
    // with the same stream address. None when any row is not there (another active
    // list's film, or a section not in playlist order). A row shown from the index's
    // own film costs a position, where the store's copy of it held the film's texts
    // and addresses a second time for as long as the screen kept the row.
    static std::optional<QList<int>> positionsIn(const M3UEntryList &films, const M3UEntryList &rows);
    QCoro::Task<OrderedMap<QString, M3UEntry>> filmsByContentIds(QStringList ids) const;
    QCoro::Task<M3UEntryList> recentFilms() const;

private:
    CatalogEntryStore *m_store = nullptr;
    QStringList m_hashes;
    bool m_storeHolds = false;
};

} // namespace tesk
