#pragma once

#include "content/network/http_probe_result.h"
#include "playlist/loader/playlist_load_context.h"

#include <QDateTime>

namespace tesk {

class ClockTimer;

// Watches the active M3U list on its server with HEAD probes (the first a little after
// the first load, then at a long interval) and says when it no longer matches the
// change baseline stored for it, or the cache's record when it has none.
class PlaylistChangeProbes {
public:
    static constexpr qint64 kFirstProbeMs = 45'000;
    static constexpr qint64 kProbeIntervalMs = 1'800'000;

    // The stored change baseline of a playlist: when it was stored and its probe.
    struct Baseline {
        std::optional<QDateTime> at;
        HttpProbeResult probe;
    };

    explicit PlaylistChangeProbes(PlaylistLoadContext &context) : m_context(context) {}

    // Starts the probes; once only.
    void start();
    // Stops the repeated probe.
    void stop();
    QCoro::Task<> probeInBackground();
    // Stores the server's present answer as the baseline: the list is as loaded.
    QCoro::Task<> syncBaselineFromHead();
    // Sets the status's change flag, saying so when it changed.
    void setChangeDetected(bool value);

    // Whether the fresh probe shows the stored resource: true, false, or none when no
    // validator both carry decides it.
    static std::optional<bool> probeUnchanged(const HttpProbeResult &fresh, const HttpProbeResult &stored);
    static std::optional<Baseline> readBaseline(const QString &playlistId);
    static void storeBaseline(const QString &playlistId, const HttpProbeResult &probe);
    // The probe answered with success.
    static bool isSuccessStatus(const HttpProbeResult &probe);

private:
    PlaylistLoadContext &m_context;
    ClockTimer *m_timer = nullptr;
};

} // namespace tesk
