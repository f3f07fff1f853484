#pragma once

// Stand-ins for the shell's playlist loader and section probe in window tests that show
// the real root over a list loaded into the index (header only: for test programs that
// link the shell).
#include "shell/app/app_shell.h"

namespace tesk::testing {

// The list has loaded and nothing changed since.
class LoadedListLoader final : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return State::success; }
    std::optional<QString> message() const override { return {}; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return false; }
};

// One default list whose preview is unknown: the shell offers every section.
class OneDefaultListProbe final : public SectionProbeSources {
public:
    explicit OneDefaultListProbe(QString id) : m_id(std::move(id)) {}
    QCoro::Task<PlaylistSourceList> loadPlaylists() override
    {
        PlaylistSource list;
        list.id = m_id;
        list.isDefault = true;
        co_return PlaylistSourceList{list};
    }
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString) override { co_return {}; }

private:
    QString m_id;
};

// For a scope, the shell finds the loaded list and the one default list above; the
// shell's services as they were are put back after it.
class LoadedShellServices {
public:
    explicit LoadedShellServices(QString listId) : m_saved(AppShell::services())
    {
        AppShell::services().findLoader = [this](QObject *) { return &m_loader; };
        AppShell::services().probeSources = [id = std::move(listId)] { return std::make_shared<OneDefaultListProbe>(id); };
    }
    ~LoadedShellServices() { AppShell::services() = m_saved; }
    LoadedShellServices(const LoadedShellServices &) = delete;
    LoadedShellServices &operator=(const LoadedShellServices &) = delete;

private:
    AppShell::Services m_saved;
    LoadedListLoader m_loader{nullptr};
};

} // namespace tesk::testing
