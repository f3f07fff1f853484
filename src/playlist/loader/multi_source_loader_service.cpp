/*
 * Picks the active playlist and brings it into the index, either from what is already cached or by
 * running the adapter for its type. loadDefaultSource() is the main path: it asks the server
 * whether an M3U list changed, tries the cached index if not, and otherwise builds a profile and
 * loads it through loadIntoIndex(). The content hash in the cache record ties a playlist to its
 * index data, and the index is told the active source before a load starts. Playlists are read
 * again from the repository on each call, with the blocked ones taken into account.
 */
#include "playlist/loader/multi_source_loader_service.h"

#include "content/models/content_item.h"
#include "platform/debug/perf_log.h"
#include "content/network/http_fetcher.h"
#include "content/playlists/playlist_blocks.h"
#include "playlist/index/playlist_index_feed.h"
#include "playlist/index/lazy_playlist_index.h"

#include <new>

namespace tesk {

MultiSourceLoaderService::MultiSourceLoaderService(LocalPlaylistRepository repository,
                                                   std::shared_ptr<const ContentSourceRegistry> registry,
                                                   PlaylistCacheRepository cache, Services services)
    : m_repository(repository), m_registry(std::move(registry)), m_cache(cache), m_services(services)
{
}

// Empty services mean the process-wide index, the block list of PlaylistBlocks and no release of
// an active library before indexing.
MultiSourceLoaderService::MultiSourceLoaderService(LocalPlaylistRepository repository,
                                                   std::shared_ptr<const ContentSourceRegistry> registry,
                                                   PlaylistCacheRepository cache)
    : MultiSourceLoaderService(repository, std::move(registry), cache, Services{})
{
}

LazyPlaylistIndex &MultiSourceLoaderService::index()
{
    return m_services.index ? *m_services.index : LazyPlaylistIndex::instance();
}

QCoro::Task<std::optional<PlaylistSource>> MultiSourceLoaderService::getActivePlaylist()
{
    try {
        const PlaylistSourceList list = co_await loadUsable();
        QStringList described;
        auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
        // One entry per playlist, joined into a line such as "LISTAS guardadas=1
        // [Casa:def=true,on=true,prot=false]". Names and flags are logged, but no address or
        // login.
        for (const PlaylistSource &source : list)
            described << source.name + QStringLiteral(":def=") + flag(source.isDefault) + QStringLiteral(",on=")
                    + flag(source.enabled) + QStringLiteral(",prot=") + flag(source.isProtected);
        PerfLog::_emit(QStringLiteral("LISTAS guardadas=") + QString::number(list.size()) + QStringLiteral(" [")
                        + described.join(QStringLiteral(" | ")) + u']');
        co_return pickActivePlaylist(list);
    } catch (...) {
        // A failure to read the list looks the same to callers as having no active playlist, so
        // loadDefaultSource() then reports that no source is configured.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> MultiSourceLoaderService::getActiveSourceId()
{
    const auto playlist = co_await getActivePlaylist();
    if (!playlist)
        co_return std::nullopt;
    // Asking for the id therefore changes the index too. With no active playlist the index keeps
    // the source it was last told.
    index().setActiveSource(playlist->name, playlist->id);
    co_return playlist->id;
}

QCoro::Task<PlaylistSourceList> MultiSourceLoaderService::loadAll()
{
    co_return co_await loadUsable();
}

QCoro::Task<PlaylistSourceList> MultiSourceLoaderService::loadUsable()
{
    const PlaylistSourceList list = co_await m_repository.load();
    const QStringList blocked =
            m_services.blockedPlaylistIds ? m_services.blockedPlaylistIds() : PlaylistBlocks::blockedIds();
    co_return PlaylistBlocks::leftOut(list, blocked);
}

QCoro::Task<bool> MultiSourceLoaderService::isRemotePlaylistUnchanged(QString playlistId, QString address)
{
    const auto meta = co_await m_cache.getMeta(playlistId);
    // Without a stored probe there is nothing to compare with, so the request is saved and the
    // list counts as changed.
    if (!meta || !meta->remoteProbe)
        co_return false;
    const auto fresh = co_await HttpFetcher::probe(address.trimmed());
    // An error answer says nothing about the list, and its headers must not be compared with those
    // of a good download.
    if (!fresh || fresh->statusCode < 200 || fresh->statusCode > 299)
        co_return false;
    co_return fresh->matches(meta->remoteProbe);
}

QCoro::Task<bool> MultiSourceLoaderService::indexCanServe(QString hash)
{
    if (hash.isEmpty())
        co_return false;
    LazyPlaylistIndex &provider = index();
    // The hash alone is not enough: the index may carry it while still loading or without a
    // manifest. When any of the three is missing, the disk cache is tried, which can change what
    // the index holds.
    if (provider.currentHash() == hash && provider.state().status == IndexLoadStatus::ready && provider.manifest())
        co_return true;
    co_return co_await provider.tryLoadFromDiskCache(hash);
}

ContentSourceProfile MultiSourceLoaderService::profileFrom(const PlaylistSource &source)
{
    ContentSourceProfile profile;
    profile.id = source.id;
    profile.name = source.name;
    // The two type enums are matched by name, and a type whose name has no counterpart is loaded
    // as M3U.
    profile.type = contentSourceTypeFromName(playlistTypeName(source.type)).value_or(ContentSourceType::m3u);
    // No default branch, so the compiler can warn when a new type is added without deciding where
    // its address goes. An XMLTV address goes to epgUrl below, and a provider code's source is not
    // copied at all.
    switch (source.type) {
    case PlaylistType::m3u:
        profile.m3uUrl = source.source;
        break;
    case PlaylistType::xtream:
    case PlaylistType::stalker:
    case PlaylistType::jellyfin:
    case PlaylistType::emby:
    case PlaylistType::plex:
    case PlaylistType::hdhomerun:
        profile.serverUrl = source.source;
        break;
    case PlaylistType::providerCode:
    case PlaylistType::xmltv:
        break;
    }
    profile.username = source.xtreamUsername;
    profile.password = source.xtreamPassword;
    profile.accessToken = source.accessToken;
    profile.epgUrl = source.type == PlaylistType::xmltv ? std::optional<QString>(source.source) : source.epgUrl;
    profile.enabled = source.enabled;
    profile.isDefault = source.isDefault;
    profile.isProtected = source.isProtected;
    profile.createdAt = source.createdAt;
    profile.updatedAt = source.updatedAt;
    return profile;
}

QString MultiSourceLoaderService::failureKind(std::exception_ptr failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const IndexTimeoutError &) {
        return QStringLiteral("IndexTimeoutError");
    } catch (const ContentDecodeError &) {
        return QStringLiteral("FormatError");
    } catch (const std::bad_alloc &) {
        return QStringLiteral("OutOfMemoryError");
    } catch (const std::exception &) {
        return QStringLiteral("Exception");
    } catch (...) {
    }
    return QStringLiteral("UnknownError");
}

QCoro::Task<ContentSourceLoadResult> MultiSourceLoaderService::loadDefaultSource()
{
    const auto playlist = co_await getActivePlaylist();
    if (!playlist) {
        ContentSourceLoadResult none;
        none.state = ContentSourceLoadState::empty;
        none.message = QStringLiteral("No source configured");
        none.noSourceConfigured = true;
        co_return none;
    }
    // The short way is for M3U alone, as the check needs a plain address to probe. A blank address
    // skips it and goes on to the adapter.
    if (playlist->type == PlaylistType::m3u && !playlist->source.trimmed().isEmpty()) {
        const bool unchanged = co_await isRemotePlaylistUnchanged(playlist->id, playlist->source);
        if (unchanged) {
            const auto meta = co_await m_cache.getMeta(playlist->id);
            // "Unchanged" only helps while the index can show the cached list; otherwise
            // the list is loaded again.
            bool servable = false;
            if (meta)
                servable = co_await indexCanServe(meta->hash);
            // The record is known to exist here, because servable can become true only after meta
            // was found. The marker message tells this result apart from one of a real load.
            if (servable) {
                ContentSourceLoadResult result;
                result.state = ContentSourceLoadState::success;
                result.message = ContentSourceLoadResult::remoteUnchangedMarker();
                result.contentHash = meta->hash;
                co_return result;
            }
        }
    }
    const auto meta = co_await m_cache.getMeta(playlist->id);
    ContentSourceProfile profile = profileFrom(*playlist);
    // Hands the adapter the hash and probe of the last load. On a first load there is no record
    // and both stay unset.
    if (meta) {
        profile.m3uCachedHash = meta->hash;
        profile.m3uRemoteProbe = meta->remoteProbe;
    }
    // A missing registry is handled like a type without an adapter: the caller gets an unsupported
    // result instead of an exception.
    ContentSourceAdapter *adapter = m_registry ? m_registry->adapterFor(profile.type) : nullptr;
    if (!adapter)
        co_return ContentSourceRegistry::unsupportedResult(profile.type);
    // The index names the source it serves before the load: a background load the
    // adapter leaves to follow (the Xtream Codes export) hands its body over only while
    // this is still the active source.
    index().setActiveSource(playlist->name, playlist->id);
    std::exception_ptr failure;
    try {
        QCoro::Task<ContentSourceLoadResult> loading =
                loadIntoIndex(adapter, profile, IndexIntake::of(index()), m_services.releaseActiveLibrary);
        ContentSourceLoadResult result = co_await std::move(loading);
        co_return result;
    } catch (...) {
        // The exception is kept and turned into a result below, where the message names its kind
        // alone, for instance "Load failed: OutOfMemoryError".
        failure = std::current_exception();
    }
    ContentSourceLoadResult failed;
    failed.state = ContentSourceLoadState::error;
    failed.message = QStringLiteral("Load failed: ") + failureKind(failure);
    co_return failed;
}

} // namespace tesk
