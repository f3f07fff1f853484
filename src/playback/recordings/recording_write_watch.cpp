/*
 * Detects a recording that can no longer be written and reports it once. Two paths lead to fail():
 * an error logged by the engine's recorder, and a periodic check that finds the file stalled on a
 * full disk. fail() latches, stops the timer, logs the size reached and emits writeFailed;
 * endedText() words the message for the user.
 */
#include "playback/recordings/recording_write_watch.h"

#include "platform/async/clock.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/storage/disk_space.h"
#include "playback/controls/player_format.h"
#include "playback/engine/mpv_player.h"

#include <QFileInfo>

namespace tesk {

namespace {

// Gives -1 for a missing file or one that is not a regular file, which keeps it apart from an
// empty file.
qint64 sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

bool lacksRoom(const QString &path)
{
    return DiskSpace::lacksRoomFor(QFileInfo(path).absolutePath(), RecordingWriteWatch::kRecorderBlockBytes);
}

} // namespace

RecordingWriteWatch::RecordingWriteWatch(MpvPlayer *player, QString path, QObject *parent)
    : QObject(parent), m_player(player), m_path(std::move(path)), m_timer(Clock::instance().createTimer(this))
{
    if (player)
        connect(player, &MpvPlayer::logMessage, this, &RecordingWriteWatch::onLog);
    connect(m_timer, &ClockTimer::timeout, this, &RecordingWriteWatch::check);
    m_timer->start(kCheckMs);
}

void RecordingWriteWatch::onLog(const MpvLogMessage &message)
{
    // The engine's recorder says so at every packet it could not write.
    if (message.prefix == u"recorder" && (message.level == u"error" || message.level == u"fatal"))
        fail();
}

void RecordingWriteWatch::check()
{
    // A stall needs two equal, positive sizes. m_lastSize starts at -1, so the first check, after
    // 2,200 ms, cannot fail; a file of 1,048,576 bytes at that check and again at 4,400 ms does,
    // if its disk lacks 262,144 bytes of room. The disk is queried last, only for a stalled file.
    const qint64 size = sizeOf(m_path);
    // An empty file is the business of the recorder's own first check (a slow stream
    // fills its first block late); a file that stopped growing on a full disk is ours.
    if (size > 0 && size == m_lastSize && lacksRoom(m_path))
        fail();
    m_lastSize = size;
}

void RecordingWriteWatch::fail()
{
    if (m_failed)
        return;
    // Set before the signal, so the further errors logged for later packets are ignored.
    m_failed = true;
    m_timer->stop();
    // Asked again here because a logged error arrives without any look at the disk.
    const bool diskFull = lacksRoom(m_path);
    PerfLog::_emit(QStringLiteral("REC write failed") + (diskFull ? QStringLiteral(" (disk full)") : QString())
                   + QStringLiteral(" bytes=") + QString::number(qMax<qint64>(0, sizeOf(m_path)))
                   + QStringLiteral(" path=") + m_path);
    emit writeFailed(diskFull);
}

QString RecordingWriteWatch::endedText(bool diskFull, qint64 keptBytes, const QString &path)
{
    const QString text =
            diskFull ? AppStrings::tr(QStringLiteral(
                               "El disco está lleno: la grabación se detuvo. Se guardaron {size} en {file}."))
                     : AppStrings::tr(QStringLiteral(
                               "La grabación ya no se podía escribir y se detuvo. Se guardaron {size} en {file}."));
    // The sentence is translated with its placeholders still in it. The file name goes in last, so
    // a name containing "{size}" is left as it is.
    return QString(text)
            .replace(QStringLiteral("{size}"), playerformat::size(qMax<qint64>(0, keptBytes)))
            .replace(QStringLiteral("{file}"), playerformat::fileName(path));
}

} // namespace tesk
