#pragma once

#include "shell/controllers/shell_playlist_loader.h"

#include <QPointer>

namespace tesk {

class PlaylistLoader;

// The shell's view of the root's playlist loader: its state, messages, update check and
// reloads, passed through as the shell reads them.
class PlaylistLoaderShellAdapter final : public ShellPlaylistLoader {
    Q_OBJECT
public:
    PlaylistLoaderShellAdapter(PlaylistLoader *loader, QObject *parent);

    State state() const override;
    std::optional<QString> message() const override;
    bool noPlaylistConfigured() const override;
    bool changeDetected() const override;
    QString statusLabel() const override;

    QCoro::Task<ShellUpdateCheck> checkActivePlaylistForUpdates() override;
    void clearPlaylistChangeFlag() override;
    QCoro::Task<> refreshPlaylist() override;
    QCoro::Task<> syncProbeBaselineFromHead() override;

private:
    QPointer<PlaylistLoader> m_loader;
};

} // namespace tesk
