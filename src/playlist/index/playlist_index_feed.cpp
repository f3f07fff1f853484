/*
 * Carries a downloaded body from a source adapter into the playlist index and turns what the index
 * then holds into a load result. loadIntoIndex runs the adapter, starts a follow-up load detached
 * if there is one, and passes its own result to handToIndex; runBackgroundLoad ends in the same
 * function, but with a guard. There the order is fixed: check the guard, release the library,
 * await the index, read a snapshot. The index is reached through the two functions of an
 * IndexIntake, which hold it weakly, so a suspended load may outlive it.
 */
#include "playlist/index/playlist_index_feed.h"

#include "content/security/credential_masker.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "platform/async/async.h"
#include "platform/debug/debug_log.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QPointer>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

const QString kM3uTag = QStringLiteral("[M3U]");

QCoro::Task<> loadInto(QPointer<LazyPlaylistIndex> index, DownloadedBody body)
{
    if (!index)
        co_return;
    // The index takes a body in the form it came in: bytes are never decoded whole.
    QCoro::Task<> loading = body.text ? index->loadHashedBody(std::move(*body.text), std::move(body.hash))
                                      : index->loadUtf8Body(std::move(body.utf8), std::move(body.hash));
    co_await std::move(loading);
}

} // namespace

IndexIntake IndexIntake::of(LazyPlaylistIndex &index)
{
    // Both closures hold this weak pointer rather than the reference, since they are copied into
    // coroutines that can still run once the index is destroyed.
    const QPointer<LazyPlaylistIndex> provider(&index);
    IndexIntake intake;
    intake.load = [provider](DownloadedBody body) { return loadInto(provider, std::move(body)); };
    intake.snapshot = [provider] { return provider ? indexSnapshotOf(*provider) : PlaylistIndexSnapshot{}; };
    return intake;
}

PlaylistIndexSnapshot indexSnapshotOf(const LazyPlaylistIndex &index)
{
    PlaylistIndexSnapshot out;
    const PlaylistIndexState &state = index.state();
    out.ready = state.status == IndexLoadStatus::ready;
    out.errorMsg = state.errorMsg;
    out.loadedCount = state.loadedCount;
    out.activeSourceId = index.activeSourceId();
    out.switchCount = index.switchCount();
    // Without a manifest the total and the section counts keep their defaults, whatever the status
    // says.
    if (const std::optional<PlaylistManifest> &manifest = index.manifest()) {
        out.manifestTotal = manifest->total;
        for (const auto &[section, count] : manifest->counts)
            out.sectionCounts.insert(section, count);
    }
    return out;
}

QCoro::Task<ContentSourceLoadResult> handToIndex(IndexIntake index, ContentSourceLoadResult result,
                                                 std::function<void()> releaseActiveLibrary,
                                                 std::optional<HandOffGuard> guard)
{
    if (!result.handOff)
        co_return result;
    // Kept in the coroutine's frame because the url and the callbacks are still needed after the
    // body has been moved into the index.
    const std::shared_ptr<IndexHandOff> handOff = std::move(result.handOff);
    // Compares with a fresh snapshot. A guard taken at switch count 3 refuses at 4, even if the
    // same source is active again. Nothing suspends between this check and the call of index.load.
    if (guard && !guard->allows(index.snapshot())) {
        DebugLog::line(kM3uTag, QStringLiteral("index moved on; body from ") + CredentialMasker::maskUrl(handOff->url)
                                 + QStringLiteral(" not handed over"));
        co_return M3uContentSourceAdapter::handOffRefusedResult();
    }
    if (handOff->releaseLibraryFirst && releaseActiveLibrary)
        releaseActiveLibrary();
    try {
        QCoro::Task<> loading = index.load(std::move(handOff->body));
        co_await std::move(loading);
    } catch (const IndexSupersededError &) {
        // What the index holds now is another load's: this one reports nothing of it.
        DebugLog::line(kM3uTag, QStringLiteral("load superseded for ") + CredentialMasker::maskUrl(handOff->url));
        co_return M3uContentSourceAdapter::supersededResult();
    }
    // The snapshot is read again after the wait, as the one the guard saw predates this body.
    // afterIndexed runs only when this outcome is a success.
    ContentSourceLoadResult indexed = M3uContentSourceAdapter::resultOfIndexing(*handOff, index.snapshot());
    if (indexed.state == ContentSourceLoadState::success && handOff->afterIndexed)
        handOff->afterIndexed();
    co_return indexed;
}

QCoro::Task<ContentSourceLoadResult> loadIntoIndex(ContentSourceAdapter *adapter, ContentSourceProfile profile,
                                                   IndexIntake index, std::function<void()> releaseActiveLibrary)
{
    QCoro::Task<ContentSourceLoadResult> loading = adapter->load(std::move(profile));
    ContentSourceLoadResult loaded = co_await std::move(loading);
    // Moving the pointer out leaves the result handed on below without a background load.
    if (const std::shared_ptr<BackgroundIndexLoad> background = std::move(loaded.background)) {
        // The switch count is read before this call's own body goes to the index, so a switch from
        // here on makes the guard refuse.
        const HandOffGuard guard{background->sourceId, index.snapshot().switchCount};
        // The load is copied into the detached coroutine's parameter and so survives this scope.
        // The intake and the release callback are copied too, because the hand-over below moves
        // them.
        detach(runBackgroundLoad(index, *background, guard, releaseActiveLibrary), "background source load");
    }
    QCoro::Task<ContentSourceLoadResult> handing =
            handToIndex(std::move(index), std::move(loaded), std::move(releaseActiveLibrary));
    ContentSourceLoadResult result = co_await std::move(handing);
    co_return result;
}

QCoro::Task<> runBackgroundLoad(IndexIntake index, BackgroundIndexLoad load, HandOffGuard guard,
                                std::function<void()> releaseActiveLibrary)
{
    QCoro::Task<ContentSourceLoadResult> loading = load.load();
    ContentSourceLoadResult loaded = co_await std::move(loading);
    QCoro::Task<ContentSourceLoadResult> handing =
            handToIndex(std::move(index), std::move(loaded), std::move(releaseActiveLibrary), guard);
    const ContentSourceLoadResult result = co_await std::move(handing);
    // Also told of a refused or superseded hand-over, which arrive as ordinary results.
    if (load.ended)
        load.ended(result);
}

} // namespace tesk
