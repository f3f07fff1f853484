/*
 * Provides do-nothing defaults for a shell playlist loader, and a loader that indexes the
 * catalogue packaged with the application. Construction or a refresh sets the loading state and
 * starts a detached coroutine. That seeds, reads, hashes and loads the catalogue, then reports
 * success or an error through a callback that sets the state.
 */
#include "shell/controllers/shell_playlist_loader.h"

#include "platform/async/async.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/root_playlist_index.h"

#include <QPointer>

namespace tesk {

namespace {
// The callback captures a bare loader pointer, so owner is checked after a wait before done is
// called; a deleted loader ends the work silently. The parameters are taken by value because they
// must live on in the coroutine across the waits.
QCoro::Task<> indexBundledCatalog(QPointer<QObject> owner, IndexIntake index, std::function<void(bool, QString)> done)
{
    co_await FreeCatalogSeeder::ensureSeeded(LocalPlaylistRepository());
    if (!owner)
        co_return;
    const std::optional<QString> body = co_await FreeCatalogSeeder::bundledM3u();
    if (!owner)
        co_return;
    if (!body) {
        done(false, QStringLiteral("Sin canales"));
        co_return;
    }
    try {
        // The index takes a body with the hash of this very body.
        QCoro::Task<QString> hashing = LazyPlaylistIndex::hashBody(*body);
        QString hash = co_await std::move(hashing);
        if (!owner)
            co_return;
        QCoro::Task<> loading = index.load(DownloadedBody{*body, {}, std::move(hash)});
        co_await std::move(loading);
    } catch (const std::exception &error) {
        if (owner)
            done(false, QString::fromUtf8(error.what()));
        co_return;
    }
    if (owner)
        done(true, QString());
}
} // namespace

QCoro::Task<ShellUpdateCheck> ShellPlaylistLoader::checkActivePlaylistForUpdates()
{
    co_return ShellUpdateCheck{};
}

QCoro::Task<> ShellPlaylistLoader::refreshPlaylist()
{
    co_return;
}

QCoro::Task<> ShellPlaylistLoader::syncProbeBaselineFromHead()
{
    co_return;
}

BundledCatalogLoader::BundledCatalogLoader(QObject *parent) : BundledCatalogLoader(parent, rootIndexIntake()) {}

BundledCatalogLoader::BundledCatalogLoader(QObject *parent, IndexIntake index)
    : ShellPlaylistLoader(parent), m_index(std::move(index))
{
    // The loading state is announced in here, before a caller can have connected to changed, so a
    // new listener must read the state once itself.
    start();
}

void BundledCatalogLoader::start()
{
    setState(State::loading);
    detach(indexBundledCatalog(this, m_index,
                               [this](bool ok, QString message) {
                                   if (ok)
                                       setState(State::success);
                                   else
                                       setState(State::error, message);
                               }),
           "bundled catalogue: index");
}

QCoro::Task<> BundledCatalogLoader::refreshPlaylist()
{
    // A second run during loading would index the same catalogue twice.
    if (isLoading())
        co_return;
    // The work is detached, so awaiting this task does not wait for the index; the changed signal
    // tells when it ends.
    start();
}

void BundledCatalogLoader::setState(State state, std::optional<QString> message)
{
    // Both values are set before the signal, so a listener reads a matching pair.
    m_state = state;
    m_message = std::move(message);
    emit changed();
}

} // namespace tesk
