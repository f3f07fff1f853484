#pragma once

#include "playlist/loader/playlist_load_context.h"

namespace tesk {

class ActiveIndexFeed;

// The quiet refresh a while after a playlist came from its cached library: when the
// cache's record says the server is due a check, the source is loaded again and a
// changed library (panels, media servers, tuners) replaces the active one. One runs at
// a time.
class BackgroundRefresh {
public:
    static constexpr qint64 kDelayMs = 120'000;

    BackgroundRefresh(PlaylistLoadContext &context, ActiveIndexFeed &feed) : m_context(context), m_feed(feed) {}

    // Schedules the refresh of playlist `id`, for the load current when it runs.
    void scheduleFor(const QString &id);
    QCoro::Task<> run(QString id, LoadToken token);

private:
    PlaylistLoadContext &m_context;
    ActiveIndexFeed &m_feed;
    bool m_running = false;
};

} // namespace tesk
