#pragma once

#include "playback/recordings/recording_write_watch.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace tesk {

class ClockTimer;
class PlaybackSession;
class RecordingStorageService;
class RecordingWriteWatch;

// Records the stream the VOD player is playing into the recordings folder, through
// the engine's own recorder: starts it, watches for a recording that writes nothing,
// and stops it, waiting for the file to be complete. A recording whose file can no
// longer be written (a full disk: RecordingWriteWatch) is ended at once and the user
// told how much of it was kept. Part of the VOD player controller; its changes come
// out as changed(), the warnings about a recording that writes nothing or was ended
// as warning().
//
// UI thread only. The input rate of the stream is read from the engine's reports,
// never by asking the core.
class StreamRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCheckMs = 2'200;
    static constexpr int kStopPolls = 6;
    static constexpr qint64 kStopPollMs = 400;
    // The engine's recorder writes whole blocks of this size, so a recording of a
    // slow stream stays empty for a while although it works.
    static constexpr qint64 kRecorderBlockBytes = RecordingWriteWatch::kRecorderBlockBytes;
    // A recording still empty after this long is reported whatever the input rate.
    static constexpr qint64 kSilenceMs = 20'000;

    // `storage` must outlive this object, as must `session`.
    StreamRecorder(const PlaybackSession &session, RecordingStorageService *storage, QObject *parent = nullptr);

    bool isRecording() const { return m_isRecording; }
    const std::optional<QString> &recordingPath() const { return m_recordingPath; }
    // The size of the last recording stopped; zero while one runs.
    qint64 lastRecordingBytes() const { return m_lastRecordingBytes; }

    // Records the current source once playback started. The new file's path, or
    // none when refused or failed; the running recording's path when one runs.
    QCoro::Task<std::optional<QString>> start();
    // The path that was recorded, or none when nothing was recording.
    QCoro::Task<std::optional<QString>> stop();
    // (started, path): stops when recording, starts otherwise.
    QCoro::Task<std::pair<bool, std::optional<QString>>> toggle();
    // The stream goes (another source opens): the recording ends at once and its
    // size is measured behind.
    void endWithStream();
    // Final: the watchdog stops and a running recording is stopped without waiting.
    void dispose();

    // Whether an empty recording is a real failure: the engine has received enough to
    // fill a recorder block, or the file stayed empty for kSilenceMs.
    static bool looksStalled(qint64 fileBytes, qint64 receivedBytes, qint64 elapsedMs);

signals:
    void changed();
    // The recording writes nothing; the text is the user's notice.
    void warning(const QString &text);

private:
    void check();
    void endNow();
    // The recording's file can no longer be written: ends it and says what was kept.
    void endOnWriteFailure(bool diskFull);
    QCoro::Task<qint64> measure(QString path);

    const PlaybackSession &m_session;
    RecordingStorageService *m_storage;
    ClockTimer *m_checkTimer;
    RecordingWriteWatch *m_writeWatch = nullptr;
    bool m_isRecording = false;
    std::optional<QString> m_recordingPath;
    qint64 m_lastRecordingBytes = 0;
    qint64 m_startedMs = 0;
    qint64 m_lastCheckMs = 0;
    double m_receivedBytes = 0;
};

} // namespace tesk
