// The notifier's recording of the stream being played: start, the watchdog that ends a
// stalled recording, and the stop that waits for the file to be complete.
#include "playback/video_player_notifier.h"

#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/recording_storage_service.h"

#include <QFile>
#include <QFileInfo>

namespace tesk {

using std::chrono::milliseconds;

namespace {

const QString kCacheStateProperty = QStringLiteral("demuxer-cache-state");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

qint64 fileSizeOrMissing(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? info.size() : -2;
}

} // namespace

QCoro::Task<std::optional<QString>> VideoPlayerNotifier::startRecording()
{
    // Copies, not the members themselves: QCoro 0.8 moves from an lvalue given to
    // co_return.
    if (m_isRecording)
        co_return std::optional<QString>(m_recordingPath);
    if (!m_player || !m_hasStarted || !m_source)
        co_return std::nullopt;
    QPointer<VideoPlayerNotifier> self(this);
    const PlayableSource source = *m_source;
    QString path;
    try {
        path = co_await m_services.recordings->createRecordingPath(source.isLive, source.title);
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("REC start FAILED: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    if (!self || !m_player || m_isRecording)
        co_return self && m_isRecording ? m_recordingPath : std::nullopt;
    if (!m_player->isValid()) {
        PerfLog::_emit(QStringLiteral("REC rechazado: el reproductor no tiene instancia nativa de libmpv"));
        co_return std::nullopt;
    }
    // Counted as recording while the engine takes the path, so that a second start
    // meanwhile gets this file and a stop or a new source ends this recording.
    m_isRecording = true;
    m_recordingPath = path;
    const MpvReply reply = co_await m_player->setMpvPropertyAsync(QStringLiteral("stream-record"), path);
    if (!self || m_recordingPath != path)
        co_return std::nullopt; // stopped (or closed) meanwhile
    if (!reply.ok()) {
        m_isRecording = false;
        m_recordingPath.reset();
        PerfLog::_emit(QStringLiteral("REC start FAILED: ") + reply.errorText());
        QFile::remove(path);
        co_return std::nullopt;
    }
    m_recordingStartedMs = Clock::instance().monotonicMs();
    m_recordingLastCheckMs = m_recordingStartedMs;
    m_recordingReceivedBytes = 0;
    PerfLog::_emit(QStringLiteral("REC start live=") + boolText(source.isLive) + QStringLiteral(" → ") + path);
    // The input rate is read from the engine's reports: asking the core would wait
    // for it on the UI thread. Observed only while a recording runs.
    m_player->observe(kCacheStateProperty);
    emit changed();
    m_recordingCheckTimer->start(kRecordingCheckMs);
    co_return path;
}

void VideoPlayerNotifier::checkRecording()
{
    if (!m_isRecording || !m_recordingPath || !m_player)
        return;
    const QString path = *m_recordingPath;
    const qint64 bytes = fileSizeOrMissing(path);
    PerfLog::_emit(QStringLiteral("REC early-check bytes=") + QString::number(bytes) + QStringLiteral(" path=") + path);
    if (bytes >= 1)
        return;
    // The recorder writes whole blocks: an empty file means nothing is recorded only
    // once the engine has taken in at least a block's worth since the start.
    const qint64 now = Clock::instance().monotonicMs();
    const QVariantMap cache = m_player->observedValue(kCacheStateProperty).toMap();
    const double rate = cache.value(QStringLiteral("raw-input-rate")).toDouble();
    m_recordingReceivedBytes += std::max(0.0, rate) * double(now - m_recordingLastCheckMs) / 1000.0;
    m_recordingLastCheckMs = now;
    if (!recordingLooksStalled(bytes, qint64(m_recordingReceivedBytes), now - m_recordingStartedMs)) {
        m_recordingCheckTimer->start(kRecordingCheckMs);
        return;
    }
    emit recordingWarning(QStringLiteral(
            "Este stream no está escribiendo la grabación. Suele funcionar en canales EN VIVO; VOD a veces no lo permite."));
}

void VideoPlayerNotifier::endRecordingNow()
{
    m_recordingCheckTimer->stop();
    if (m_player)
        m_player->unobserve(kCacheStateProperty);
    if (m_player && m_player->isValid())
        detach(discardResult(m_player->setMpvPropertyAsync(QStringLiteral("stream-record"), QString())),
               "recording stop");
    m_isRecording = false;
    m_recordingPath.reset();
    m_lastRecordingBytes = 0;
}

QCoro::Task<qint64> VideoPlayerNotifier::measureRecording(QString path)
{
    QPointer<VideoPlayerNotifier> self(this);
    qint64 bytes = 0;
    for (int i = 0; i < kRecordingStopPolls; ++i) {
        // A player closed meanwhile takes its size as it stands: the poll ends with it
        // rather than staying parked on the clock (for good once the program has ended).
        const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, kRecordingStopPollMs);
        const qint64 size = fileSizeOrMissing(path);
        if (size > 0 || !waited) {
            bytes = qMax<qint64>(0, size);
            break;
        }
    }
    if (self)
        m_lastRecordingBytes = bytes;
    PerfLog::_emit(QStringLiteral("REC stop path=") + path + QStringLiteral(" bytes=") + QString::number(bytes));
    if (self)
        emit changed();
    co_return bytes;
}

QCoro::Task<std::optional<QString>> VideoPlayerNotifier::stopRecording()
{
    if (!m_isRecording || !m_recordingPath)
        co_return std::nullopt;
    const QString path = *m_recordingPath;
    endRecordingNow();
    co_await measureRecording(path);
    co_return path;
}

QCoro::Task<std::pair<bool, std::optional<QString>>> VideoPlayerNotifier::toggleRecording()
{
    if (m_isRecording)
        co_return std::make_pair(false, co_await stopRecording());
    const std::optional<QString> path = co_await startRecording();
    co_return std::make_pair(path.has_value(), path);
}

} // namespace tesk
