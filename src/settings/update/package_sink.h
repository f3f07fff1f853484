#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <memory>
#include <optional>

namespace tesk {

// Writes a download to a new file and hashes it (SHA-256) as the fetcher's pieces
// arrive on the UI thread, so neither the disk nor the digest holds the UI. Each run of
// pieces is written by one short worker job, one job at a time and none while no piece
// waits: no worker thread is parked for the length of the download.
// The file is created new ("exists" is a failure), owner-only.
class PackageSink {
public:
    struct Result {
        qint64 bytes = 0;
        QByteArray sha256Hex; // lower case
        QString error;        // empty when every piece was written
    };

    explicit PackageSink(QString path);
    ~PackageSink();
    PackageSink(const PackageSink &) = delete;
    PackageSink &operator=(const PackageSink &) = delete;

    // Hands a piece to the writer; false once writing has failed.
    bool push(QByteArray piece);
    // No more pieces: completes when the file is flushed and closed.
    QCoro::Task<Result> finish();

private:
    struct File;
    // Writes the waiting pieces, one job after another, until none waits.
    QCoro::Task<> drain();

    std::shared_ptr<File> m_file; // touched by one worker job at a time
    std::deque<QByteArray> m_waiting;
    std::optional<QCoro::Task<>> m_draining;
    bool m_drainRunning = false;
    bool m_failed = false;
};

} // namespace tesk
