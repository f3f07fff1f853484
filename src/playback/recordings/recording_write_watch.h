#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace tesk {

class ClockTimer;
class MpvPlayer;
struct MpvLogMessage;

// Watches a running recording for writes that no longer reach its file. The engine's
// recorder goes on receiving the stream when its file cannot grow (a full disk): it
// only logs "Failed writing packet" for every packet, and the file keeps the size it
// had, so a recording would go on for hours writing nothing while the screen still
// showed it running. The watch reports once, as soon as the engine's recorder logs a
// write error, or when the file has not grown between two checks while its disk has
// no room left (an engine that does not say so).
//
// UI thread only; the check runs on the process clock.
class RecordingWriteWatch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCheckMs = 2'200;
    // Room a recorder needs to go on: it writes whole blocks of this size.
    static constexpr qint64 kRecorderBlockBytes = 256 * 1024;

    // Starts watching the recording of `player` into `path`.
    RecordingWriteWatch(MpvPlayer *player, QString path, QObject *parent = nullptr);

    // What the user is told of a recording that ended this way: the disk is full (or the
    // file could not be written), the recording stopped, and how much of it was kept
    // where. In the interface language.
    static QString endedText(bool diskFull, qint64 keptBytes, const QString &path);

signals:
    // Once. `diskFull` when the recording's disk has no room left.
    void writeFailed(bool diskFull);

private:
    void onLog(const MpvLogMessage &message);
    void check();
    void fail();

    QPointer<MpvPlayer> m_player;
    QString m_path;
    ClockTimer *m_timer;
    qint64 m_lastSize = -1;
    bool m_failed = false;
};

} // namespace tesk
