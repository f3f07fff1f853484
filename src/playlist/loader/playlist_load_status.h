#pragma once

#include "content/sources/content_source_load_result.h"

#include <QString>

#include <optional>

namespace tesk {

enum class PlaylistLoadState { idle, loading, success, empty, error };

// What the playlist loader shows of itself: the state of the last load with its
// message, whether it was a refresh, whether a refresh waits for the running load, the
// group count and the change the probes saw. Plain values; the loader says when they
// changed.
class PlaylistLoadStatus {
public:
    PlaylistLoadState state() const { return m_state; }
    const std::optional<QString> &message() const { return m_message; }
    void set(PlaylistLoadState state, std::optional<QString> message = std::nullopt);
    // The state a source adapter's result stands for.
    static PlaylistLoadState stateOf(ContentSourceLoadState state);

    bool isRefreshing() const { return m_isRefreshing; }
    void setRefreshing(bool value) { m_isRefreshing = value; }
    // A refresh asked for while a load ran; it runs once that load ends.
    void queueRefresh() { m_refreshQueued = true; }
    void dropQueuedRefresh() { m_refreshQueued = false; }
    // Whether a refresh was queued; it is no longer afterwards.
    bool takeQueuedRefresh();

    bool noSourceConfigured() const { return m_noSourceConfigured; }
    void setNoSourceConfigured(bool value) { m_noSourceConfigured = value; }
    qint64 groupCount() const { return m_groupCount; }
    void setGroupCount(qint64 count) { m_groupCount = count; }
    bool playlistChanged() const { return m_playlistChanged; }
    // Whether the value changed.
    bool setPlaylistChanged(bool value);

    // The line the shell shows for the state.
    QString label() const;

private:
    PlaylistLoadState m_state = PlaylistLoadState::idle;
    std::optional<QString> m_message;
    bool m_isRefreshing = false;
    bool m_refreshQueued = false;
    bool m_noSourceConfigured = false;
    qint64 m_groupCount = 0;
    bool m_playlistChanged = false;
};

} // namespace tesk
