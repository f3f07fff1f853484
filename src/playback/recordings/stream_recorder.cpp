#include "playback/recordings/stream_recorder.h"

#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "playback/engine/mpv_player.h"
#include "playback/engine/recording_storage_service.h"
#include "playback/playback_session.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tesk {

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

StreamRecorder::StreamRecorder(const PlaybackSession &session, RecordingStorageService *storage, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_storage(storage)
    , m_checkTimer(Clock::instance().createTimer(this))
{
    m_checkTimer->setSingleShot(true);
    connect(m_checkTimer, &ClockTimer::timeout, this, &StreamRecorder::check);
}

bool StreamRecorder::looksStalled(qint64 fileBytes, qint64 receivedBytes, qint64 elapsedMs)
{
    if (fileBytes >= 1)
        return false;
    return receivedBytes >= kRecorderBlockBytes || elapsedMs >= kSilenceMs;
}

QCoro::Task<std::optional<QString>> StreamRecorder::start()
{
    // Copies, not the members themselves: QCoro 0.8 moves from an lvalue given to
    // co_return.
    if (m_isRecording)
        co_return std::optional<QString>(m_recordingPath);
    if (!m_session.player() || !m_session.hasStarted() || !m_session.source())
        co_return std::nullopt;
    QPointer<StreamRecorder> self(this);
    const PlayableSource source = *m_session.source();
    QString path;
    try {
        path = co_await m_storage->createRecordingPath(source.isLive, source.title);
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("REC start FAILED: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    // The engine now current: a source opened meanwhile is the one recorded.
    MpvPlayer *player = self ? m_session.player() : nullptr;
    if (!self || !player || m_isRecording)
        co_return self && m_isRecording ? std::optional<QString>(m_recordingPath) : std::nullopt;
    if (!player->isValid()) {
        PerfLog::_emit(QStringLiteral("REC rechazado: el reproductor no tiene instancia nativa de libmpv"));
        co_return std::nullopt;
    }
    // Counted as recording while the engine takes the path, so that a second start
    // meanwhile gets this file and a stop or a new source ends this recording.
    m_isRecording = true;
    m_recordingPath = path;
    const MpvReply reply = co_await player->setMpvPropertyAsync(QStringLiteral("stream-record"), path);
    if (!self || m_recordingPath != path)
        co_return std::nullopt; // stopped (or closed) meanwhile
    if (!reply.ok()) {
        m_isRecording = false;
        m_recordingPath.reset();
        PerfLog::_emit(QStringLiteral("REC start FAILED: ") + reply.errorText());
        QFile::remove(path);
        co_return std::nullopt;
    }
    m_startedMs = Clock::instance().monotonicMs();
    m_lastCheckMs = m_startedMs;
    m_receivedBytes = 0;
    PerfLog::_emit(QStringLiteral("REC start live=") + boolText(source.isLive) + QStringLiteral(" → ") + path);
    // The input rate is read from the engine's reports: asking the core would wait
    // for it on the UI thread. Observed only while a recording runs.
    if (MpvPlayer *current = m_session.player())
        current->observe(kCacheStateProperty);
    m_writeWatch = new RecordingWriteWatch(m_session.player(), path, this);
    connect(m_writeWatch, &RecordingWriteWatch::writeFailed, this, &StreamRecorder::endOnWriteFailure);
    emit changed();
    m_checkTimer->start(kCheckMs);
    co_return path;
}

void StreamRecorder::check()
{
    MpvPlayer *player = m_session.player();
    if (!m_isRecording || !m_recordingPath || !player)
        return;
    const QString path = *m_recordingPath;
    const qint64 bytes = fileSizeOrMissing(path);
    PerfLog::_emit(QStringLiteral("REC early-check bytes=") + QString::number(bytes) + QStringLiteral(" path=") + path);
    if (bytes >= 1)
        return;
    // The recorder writes whole blocks: an empty file means nothing is recorded only
    // once the engine has taken in at least a block's worth since the start.
    const qint64 now = Clock::instance().monotonicMs();
    const QVariantMap cache = player->observedValue(kCacheStateProperty).toMap();
    const double rate = cache.value(QStringLiteral("raw-input-rate")).toDouble();
    m_receivedBytes += std::max(0.0, rate) * double(now - m_lastCheckMs) / 1000.0;
    m_lastCheckMs = now;
    if (!looksStalled(bytes, qint64(m_receivedBytes), now - m_startedMs)) {
        m_checkTimer->start(kCheckMs);
        return;
    }
    emit warning(QStringLiteral(
        "Este stream no está escribiendo la grabación. Suele funcionar en canales EN VIVO; VOD a veces no lo permite."));
}

void StreamRecorder::endOnWriteFailure(bool diskFull)
{
    if (!m_isRecording || !m_recordingPath)
        return;
    const QString path = *m_recordingPath;
    endNow();
    // Nothing more reaches the file: its size now is what was kept.
    m_lastRecordingBytes = qMax<qint64>(0, fileSizeOrMissing(path));
    PerfLog::_emit(QStringLiteral("REC ended: file not written path=") + path + QStringLiteral(" bytes=")
                   + QString::number(m_lastRecordingBytes));
    const qint64 kept = m_lastRecordingBytes;
    QPointer<StreamRecorder> self(this);
    emit changed();
    if (self)
        emit warning(RecordingWriteWatch::endedText(diskFull, kept, path));
}

void StreamRecorder::endNow()
{
    m_checkTimer->stop();
    if (m_writeWatch) {
        m_writeWatch->disconnect(this);
        m_writeWatch->deleteLater(); // it may be the sender of the call that ends it
        m_writeWatch = nullptr;
    }
    MpvPlayer *player = m_session.player();
    if (player)
        player->unobserve(kCacheStateProperty);
    if (player && player->isValid())
        detach(discardResult(player->setMpvPropertyAsync(QStringLiteral("stream-record"), QString())),
               "recording stop");
    m_isRecording = false;
    m_recordingPath.reset();
    m_lastRecordingBytes = 0;
}

QCoro::Task<qint64> StreamRecorder::measure(QString path)
{
    QPointer<StreamRecorder> self(this);
    qint64 bytes = 0;
    for (int i = 0; i < kStopPolls; ++i) {
        // A player closed meanwhile takes its size as it stands: the poll ends with it
        // rather than staying parked on the clock (for good once the program has ended).
        const bool waited = co_await Clock::instance().sleepUnlessGoneMs(this, kStopPollMs);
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

QCoro::Task<std::optional<QString>> StreamRecorder::stop()
{
    if (!m_isRecording || !m_recordingPath)
        co_return std::nullopt;
    const QString path = *m_recordingPath;
    endNow();
    co_await measure(path);
    co_return path;
}

QCoro::Task<std::pair<bool, std::optional<QString>>> StreamRecorder::toggle()
{
    if (m_isRecording) {
        const std::optional<QString> stopped = co_await stop();
        co_return std::make_pair(false, stopped);
    }
    const std::optional<QString> path = co_await start();
    co_return std::make_pair(path.has_value(), path);
}

void StreamRecorder::endWithStream()
{
    if (!m_isRecording)
        return;
    const QString path = *m_recordingPath;
    endNow();
    detach(discardResult(measure(path)), "recording size after switch");
}

void StreamRecorder::dispose()
{
    m_checkTimer->stop();
    if (m_isRecording)
        detach(discardResult(stop()), "recording stop on close");
}

} // namespace tesk
