/*
 * Lets the manager screen's tests run without the real loader and checks afterwards what the
 * screen asked of it. Loader calls do no work beyond appending a line to `calls`, apart from the
 * active-id query, which also answers from `active` or from the stored list. `settle` pumps the
 * event loop until the screen's pending coroutines have brought about a condition, and `down`
 * builds the key press to feed in.
 */
#pragma once

#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist_screens/playlist_manager_screen.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace tesk::testing {

// Stands in for the app-wide loader: records each call with what the store held then.
class LoaderRecorder final : public PlaylistManagerLoader {
public:
    PlaylistLoadState state() const override { return PlaylistLoadState::idle; }
    QString statusLabel() const override { return QStringLiteral("Lista lista"); }
    QCoro::Task<> refreshPlaylist() override
    {
        record(QStringLiteral("refresh"));
        co_return;
    }
    QCoro::Task<> switchActivePlaylist() override
    {
        record(QStringLiteral("switch"));
        co_return;
    }
    QCoro::Task<std::optional<QString>> currentActiveSourceId() override
    {
        record(QStringLiteral("currentActiveSourceId"));
        if (!activeFromStore)
            co_return active;
        // Loads afresh on each call, so the answer follows whatever the screen has saved by then.
        // An empty pick becomes nullopt, which `reconcileAfterEnabledChange` would log as "none".
        const PlaylistSourceList stored = co_await LocalPlaylistRepository().load();
        const std::optional<PlaylistSource> picked = pickActivePlaylist(stored);
        co_return picked ? std::optional<QString>(picked->id) : std::nullopt;
    }
    QCoro::Task<> reconcileAfterEnabledChange(std::optional<QString> previousActiveId) override
    {
        record(QStringLiteral("reconcile(") + previousActiveId.value_or(QStringLiteral("none")) + QLatin1Char(')'));
        co_return;
    }
    QCoro::Task<> deletePlaylistData(QString playlistId) override
    {
        record(QStringLiteral("deleteData(") + playlistId + QLatin1Char(')'));
        co_return;
    }
    QCoro::Task<> forgetFoundGuide(QString playlistId) override
    {
        record(QStringLiteral("forgetGuide(") + playlistId + QLatin1Char(')'));
        co_return;
    }

    // The probe runs at the moment of the call, so the log proves order: with a probe returning
    // "2", a refresh is logged as "refresh 2".
    void record(const QString &call) { calls << call + (storeProbe ? QLatin1Char(' ') + storeProbe() : QString()); }

    QStringList calls;
    std::optional<QString> active;
    bool activeFromStore = false; // the active id is the stored list's, not `active`
    std::function<QString()> storeProbe;
};

// Processes events until `done` holds; fails the test (not a time bound on the code)
// when it never does.
inline bool settle(const std::function<bool()> &done)
{
    QElapsedTimer guard;
    guard.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing an event.
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline KeyInput down(int key)
{
    return KeyInput::classify(key, true, false);
}

} // namespace tesk::testing
