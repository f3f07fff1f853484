/*
 * Passes playlist bodies on to the index provider and copies the provider's state into a plain
 * snapshot for the caller. The loading methods are not coroutines themselves: they return the
 * provider's own task, so the guarded pointer is tested once, at the moment of the call.
 */
#include "playlist/tesk_playlist_index_sink.h"

#include "playlist/tesk_playlist_index_provider.h"

namespace tesk {

TeskPlaylistIndexSink::TeskPlaylistIndexSink(TeskPlaylistIndexProvider &provider) : m_provider(&provider) {}

QCoro::Task<QString> TeskPlaylistIndexSink::contentHash(QString body)
{
    // Called on the class, not through m_provider, so hashing still works once the provider is
    // gone.
    return TeskPlaylistIndexProvider::hashBody(std::move(body));
}

QCoro::Task<> TeskPlaylistIndexSink::loadFromString(QString body)
{
    // Without a co_return of its own this function needs a small coroutine to hand back a task the
    // caller can await as usual.
    if (!m_provider)
        return []() -> QCoro::Task<> { co_return; }();
    return m_provider->loadFromString(std::move(body));
}

QCoro::Task<> TeskPlaylistIndexSink::loadHashedBody(QString body, QString hash)
{
    if (!m_provider)
        return []() -> QCoro::Task<> { co_return; }();
    return m_provider->loadHashedBody(std::move(body), std::move(hash));
}

QCoro::Task<> TeskPlaylistIndexSink::loadUtf8Body(QByteArray utf8, QString hash)
{
    if (!m_provider)
        return []() -> QCoro::Task<> { co_return; }();
    return m_provider->loadUtf8Body(std::move(utf8), std::move(hash));
}

PlaylistIndexSnapshot TeskPlaylistIndexSink::snapshot() const
{
    PlaylistIndexSnapshot out;
    if (!m_provider)
        return out;
    const TeskPlaylistIndexState &state = m_provider->state();
    // Idle, loading and error all read as not ready; errorMsg is copied whatever the status.
    out.ready = state.status == IndexLoadStatus::ready;
    out.errorMsg = state.errorMsg;
    out.loadedCount = state.loadedCount;
    out.activeSourceId = m_provider->activeSourceId();
    out.switchCount = m_provider->switchCount();
    // Until there is a manifest, manifestTotal and sectionCounts keep their defaults.
    if (const std::optional<PlaylistManifest> &manifest = m_provider->manifest()) {
        out.manifestTotal = manifest->total;
        for (const auto &[section, count] : manifest->counts)
            out.sectionCounts.insert(section, count);
    }
    return out;
}

} // namespace tesk
