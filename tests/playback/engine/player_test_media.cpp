/*
 * Makes small media files with ffmpeg, serves them to a player over loopback HTTP, and counts
 * pixels by colour in images. The files are built on the first call of
 * PlayerTestMedia::instance(), which constructing a server also triggers, because it mounts their
 * folder. The server listens on its own thread; one mutex guards both the request log and the flag
 * that ends stalls.
 */
#include "player_test_media.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace tesk::testing {

namespace {

// Succeeds only on a normal exit with code 0 within 60 s. `error` is written on failure alone;
// errorString() is added because a program that never started leaves nothing on stderr.
bool runFfmpeg(const QStringList &args, QString *error)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-y")}
                     + args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(ffmpeg.readAllStandardError())
                 + ffmpeg.errorString();
        return false;
    }
    return true;
}

PlayerTestMedia makeMedia()
{
    // Static, so the folder outlives this call and is removed at process exit; a plain local would
    // delete the files on return.
    static QTemporaryDir dir;
    PlayerTestMedia media;
    media.folder = dir.path();
    const auto out = [&](const char *name) { return QDir(dir.path()).filePath(QString::fromUtf8(name)); };
    const QStringList h264 = {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                              QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                              QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    // The sources are endless, so `-t 5` ends the output. Input 0 is the picture, inputs 1 and 2
    // are the tones; without the explicit maps ffmpeg would pick just one audio stream.
    const QStringList pattern =
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=320x240:rate=25"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                    QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=880:sample_rate=48000"), QStringLiteral("-t"), QStringLiteral("5"),
                    QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                    QStringLiteral("-map"), QStringLiteral("2:a")}
        + h264
        + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-metadata:s:a:0"),
                      QStringLiteral("language=eng"), QStringLiteral("-metadata:s:a:1"),
                      QStringLiteral("language=spa"), QStringLiteral("-metadata:s:a:1"),
                      QStringLiteral("title=Español"), out(PlayerTestMedia::kPattern)};
    const QStringList split =
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("color=c=red:s=320x120:r=25[top];color=c=blue:s=320x120:r=25[bottom];"
                                   "[top][bottom]vstack[out0]"),
                    QStringLiteral("-t"), QStringLiteral("5")}
        + h264 + QStringList{out(PlayerTestMedia::kSplit)};
    // The first failure stops the chain, so `error` stays that of the failing run and `ready`
    // stays false.
    if (!runFfmpeg(pattern, &media.error) || !runFfmpeg(split, &media.error))
        return media;

    QFile subtitles(out(PlayerTestMedia::kSubtitles));
    if (!subtitles.open(QIODevice::WriteOnly)) {
        media.error = subtitles.errorString();
        return media;
    }
    subtitles.write(QByteArray("1\n00:00:00,000 --> 00:01:00,000\n") + PlayerTestMedia::kSubtitleText + "\n\n");
    media.ready = true;
    return media;
}

} // namespace

const PlayerTestMedia &PlayerTestMedia::instance()
{
    // Initialised once even when several threads ask together. A failed build is kept too, so
    // callers must look at `ready`.
    static const PlayerTestMedia media = makeMedia();
    return media;
}

LoopbackMediaServer::LoopbackMediaServer()
    : m_server(std::make_unique<httplib::Server>())
{
    // Runs ahead of routing, so stalled requests and unknown paths are logged as well; Unhandled
    // then lets the normal routing go on.
    m_server->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        LoggedRequest logged{request.path, {}};
        for (const auto &[name, value] : request.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            logged.headers.emplace(lower, value);
        }
        std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(logged));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_server->set_mount_point("/media", PlayerTestMedia::instance().folder.toStdString());
    // The wait gives up the mutex, so other requests can still be logged meanwhile. The predicate
    // lets a request arriving after the release pass straight through.
    m_server->Get(R"(/stall/.*)", [this](const httplib::Request &, httplib::Response &response) {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return m_stallsReleased; });
        response.status = 503;
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the server tells of no start: the poll's step
}

LoopbackMediaServer::~LoopbackMediaServer()
{
    // Stalled handlers must be let go first: they occupy server threads, and the join would wait
    // for them without end.
    releaseStalls();
    m_server->stop();
    m_thread.join();
}

QString LoopbackMediaServer::url(const QString &path) const
{
    // The path goes in last, so an escape such as %20 inside it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

std::vector<LoggedRequest> LoopbackMediaServer::requestsFor(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<LoggedRequest> found;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(found),
                 [&](const LoggedRequest &request) { return request.path == path; });
    return found;
}

void LoopbackMediaServer::releaseStalls()
{
    // Set under the mutex, so a handler between its check and its sleep cannot miss the wake-up.
    std::lock_guard lock(m_mutex);
    m_stallsReleased = true;
    m_released.notify_all();
}

MpvPlayerConfig headlessConfig()
{
    MpvPlayerConfig config;
    config.videoOutput = QStringLiteral("null");
    config.audioOutput = QStringLiteral("null");
    return config;
}

int countSaturated(const QImage &image, const QRect &area)
{
    int count = 0;
    const QRect bounded = area.intersected(image.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            // Greys have equal channels and drop out: (255, 0, 0) counts, (200, 100, 100) does
            // not, as its spread is 100. An area outside the image gives 0.
            if (high >= 160 && high - low >= 128)
                ++count;
        }
    }
    return count;
}

int countNear(const QImage &image, const QRect &area, QRgb colour)
{
    int count = 0;
    // Clipping keeps pixel() within the image. Against (255, 0, 0), a pixel (200, 20, 20) counts,
    // while (190, 0, 0) is 65 off in red and does not.
    const QRect bounded = area.intersected(image.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(colour)) <= 60 && std::abs(qGreen(pixel) - qGreen(colour)) <= 60
                && std::abs(qBlue(pixel) - qBlue(colour)) <= 60)
                ++count;
        }
    }
    return count;
}

} // namespace tesk::testing
