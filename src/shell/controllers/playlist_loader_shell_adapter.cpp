/*
 * Passes the shell's questions and commands on to a PlaylistLoader and translates its types into
 * the shell's own. The loader is held by a QPointer, so once it is gone the answers fall back to
 * idle, false or empty values and the commands do nothing. Changes travel the other way, through
 * one forwarded signal.
 */
#include "shell/controllers/playlist_loader_shell_adapter.h"

#include "playlist/loader/playlist_loader.h"

namespace tesk {

PlaylistLoaderShellAdapter::PlaylistLoaderShellAdapter(PlaylistLoader *loader, QObject *parent)
    : ShellPlaylistLoader(parent)
    , m_loader(loader)
{
    // Signal to signal: the adapter keeps no copy of the state, so listeners read the new values
    // through the getters.
    if (loader)
        connect(loader, &PlaylistLoader::changed, this, &ShellPlaylistLoader::changed);
}

ShellPlaylistLoader::State PlaylistLoaderShellAdapter::state() const
{
    if (!m_loader)
        return State::idle;
    // There is no default branch, so compilers can warn when PlaylistLoadState gains a value this
    // switch lacks.
    switch (m_loader->state()) {
    case PlaylistLoadState::idle: return State::idle;
    case PlaylistLoadState::loading: return State::loading;
    case PlaylistLoadState::success: return State::success;
    case PlaylistLoadState::empty: return State::empty;
    case PlaylistLoadState::error: return State::error;
    }
    // Reached only by a value outside the cases above.
    return State::idle;
}

std::optional<QString> PlaylistLoaderShellAdapter::message() const
{
    return m_loader ? m_loader->message() : std::nullopt;
}

bool PlaylistLoaderShellAdapter::noPlaylistConfigured() const
{
    return m_loader && m_loader->noSourceConfigured();
}

bool PlaylistLoaderShellAdapter::changeDetected() const
{
    return m_loader && m_loader->playlistChanged();
}

QString PlaylistLoaderShellAdapter::statusLabel() const
{
    return m_loader ? m_loader->statusLabel() : QString();
}

QCoro::Task<ShellUpdateCheck> PlaylistLoaderShellAdapter::checkActivePlaylistForUpdates()
{
    ShellUpdateCheck answer;
    // Without a loader the check ends at once with a default-made answer.
    if (!m_loader)
        co_return answer;
    // After this wait only the locals are used, not m_loader, which may have become null
    // meanwhile.
    const PlaylistUpdateCheck check = co_await m_loader->checkActivePlaylistForUpdates();
    switch (check.status) {
    case PlaylistUpdateStatus::upToDate: answer.status = ShellUpdateCheck::Status::upToDate; break;
    case PlaylistUpdateStatus::updateAvailable: answer.status = ShellUpdateCheck::Status::updateAvailable; break;
    case PlaylistUpdateStatus::unknown: answer.status = ShellUpdateCheck::Status::unknown; break;
    case PlaylistUpdateStatus::notApplicable: answer.status = ShellUpdateCheck::Status::notApplicable; break;
    }
    answer.lastUpdated = check.lastUpdated;
    answer.previousBytes = check.previousBytes;
    answer.remoteBytes = check.remoteBytes;
    // The loader's deltas are reduced to their two summaries; when the check has none, the
    // answer's field stays as it was made.
    if (check.deltas)
        answer.deltas = ShellUpdateCheck::Deltas{check.deltas->addedSummary(), check.deltas->removedSummary()};
    co_return answer;
}

void PlaylistLoaderShellAdapter::clearPlaylistChangeFlag()
{
    if (m_loader)
        m_loader->clearPlaylistChangeFlag();
}

QCoro::Task<> PlaylistLoaderShellAdapter::refreshPlaylist()
{
    if (m_loader)
        co_await m_loader->refreshPlaylist();
}

QCoro::Task<> PlaylistLoaderShellAdapter::syncProbeBaselineFromHead()
{
    if (m_loader)
        co_await m_loader->syncProbeBaselineFromHead();
}

} // namespace tesk
