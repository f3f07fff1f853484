#pragma once

#include "playback/engine/mpv_player.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tesk::testing {

// Media files made with the ffmpeg command-line tool, once per test process, in a
// temporary folder.
class PlayerTestMedia {
public:
    static const PlayerTestMedia &instance();

    QString folder;
    // testsrc2 pattern, 320x240, 5 s; audio 1 "eng", audio 2 "spa" titled "Español".
    static constexpr const char *kPattern = "pattern.mkv";
    // Top half pure red, bottom half pure blue, 320x240, 5 s, no audio.
    static constexpr const char *kSplit = "split.mkv";
    // One cue from 0 to 60 s reading kSubtitleText.
    static constexpr const char *kSubtitles = "subs.srt";
    static constexpr const char *kSubtitleText = "Hola desde el servidor";

    bool ready = false;
    QString error;
};

struct LoggedRequest {
    std::string path;
    std::multimap<std::string, std::string> headers; // names lower-cased
};

// A loopback HTTP server for the player: "/media/<file>" serves the test media (with
// ranges), "/stall/<anything>" accepts the request and answers only once released.
// Every request is logged with its header fields as it arrives.
class LoopbackMediaServer {
public:
    LoopbackMediaServer();
    ~LoopbackMediaServer();

    QString url(const QString &path) const;
    QString mediaUrl(const char *file) const { return url(QStringLiteral("/media/") + QString::fromUtf8(file)); }

    std::vector<LoggedRequest> requestsFor(const std::string &path) const;
    // Lets every stalled request (and later ones) answer 503.
    void releaseStalls();

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stallsReleased = false;
    std::vector<LoggedRequest> m_log;
};

// A headless player: no picture, no sound, real-time playback.
MpvPlayerConfig headlessConfig();

// Pixels inside `area` whose strongest channel is bright and far from the weakest.
int countSaturated(const QImage &image, const QRect &area);
// Pixels inside `area` close to `colour` (each channel within 60).
int countNear(const QImage &image, const QRect &area, QRgb colour);

} // namespace tesk::testing
