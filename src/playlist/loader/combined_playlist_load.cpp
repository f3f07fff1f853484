/*
 * Loads several playlists as a single one. playlistsToCombine() decides whether that applies, and
 * load() reuses the index whose hash is kept in the preferences or downloads, merges and indexes
 * the lists again. The index must be reset before new content goes in, and the token is checked
 * after each wait.
 */
#include "playlist/loader/combined_playlist_load.h"

#include "platform/debug/perf_log.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/index/lazy_playlist_index.h"

namespace tesk {

QCoro::Task<std::optional<PlaylistSourceList>> CombinedPlaylistLoad::playlistsToCombine()
{
    const bool combining = co_await MultiListCombiner::isEnabled();
    if (!combining)
        co_return std::nullopt;
    const PlaylistSourceList all = co_await m_context.sources().loadAll();
    // Counted after filtering: three stored lists of which only one can be combined still give
    // none.
    PlaylistSourceList combinable = MultiListCombiner::combinablePlaylists(all);
    if (combinable.size() < 2)
        co_return std::nullopt; // one list alone is loaded as if combining were off
    co_return combinable;
}

QCoro::Task<> CombinedPlaylistLoad::load(PlaylistSourceList playlists, bool asRefresh, LoadToken token)
{
    PlaylistLoadStatus &status = m_context.status();
    LazyPlaylistIndex &index = m_context.index();
    status.setNoSourceConfigured(false);
    // The set of lists stands in for a playlist id, so user content and the served id belong to
    // the combination.
    const QString scope = MultiListCombiner::scopeFor(playlists);
    m_context.setUserContentScope(scope);
    m_context.setServedPlaylistId(scope);
    const QString storedHash = Preferences::instance().getString(MultiListCombiner::hashKey(), QString());
    if (!asRefresh && !storedHash.isEmpty()) {
        // The index in memory already holds this combination, so neither disk nor network is
        // needed.
        if (m_context.indexReady() && index.currentHash() == storedHash) {
            m_context.setState(PlaylistLoadState::success);
            m_context.notify();
            co_return;
        }
        index.resetForPlaylistSwitch();
        const bool restored = co_await index.tryLoadFromDiskCache(storedHash);
        if (!token.isCurrent())
            co_return;
        if (restored) {
            m_context.setState(PlaylistLoadState::success);
            PerfLog::_emit(QStringLiteral("MultiList: índice combinado desde disco (")
                            + QString::number(m_context.indexEntryCount()) + u')');
            m_context.notify();
            // Restoring from disk skips the common ending below, so the guide is scheduled here.
            detach(scheduleGuide(token), "playlist loader: combined guide");
            co_return;
        }
    }
    m_context.setState(PlaylistLoadState::loading,
                       QStringLiteral("Combinando ") + QString::number(playlists.size()) + QStringLiteral(" listas…"));
    m_context.notify();
    const auto combined = co_await MultiListCombiner::downloadAndCombine(playlists);
    if (!token.isCurrent())
        co_return;
    if (!combined) {
        m_context.setState(PlaylistLoadState::error, QStringLiteral("No se pudo descargar ninguna de las listas"));
    } else {
        index.resetForPlaylistSwitch();
        // A parse failure is not reported from here; it shows as an index that isn't ready, which
        // the check below turns into an error.
        try {
            co_await index.loadFromString(*combined);
        } catch (...) {
        }
        if (!token.isCurrent())
            co_return;
        if (!m_context.indexReady()) {
            m_context.setState(PlaylistLoadState::error, QStringLiteral("No se pudo leer la lista combinada"));
        } else {
            // Stored only after the index proved ready, so the next start looks for an index that
            // was really built.
            if (const auto hash = index.currentHash(); hash && !hash->isEmpty())
                Preferences::instance().setString(MultiListCombiner::hashKey(), *hash);
            m_context.setState(PlaylistLoadState::success);
        }
    }
    status.setRefreshing(false);
    m_context.notify();
    // Also runs when the merged text could not be indexed; only a failed download skips the guide.
    if (combined)
        detach(scheduleGuide(token), "playlist loader: combined guide");
    m_context.runQueuedRefreshLater();
}

// Looks up the active playlist because the guide is scheduled for a single source, not for the
// combination.
QCoro::Task<> CombinedPlaylistLoad::scheduleGuide(LoadToken token)
{
    const auto playlist = co_await m_context.sources().getActivePlaylist();
    if (playlist && token.isCurrent())
        m_context.scheduleGuide(*playlist, 0);
}

} // namespace tesk
