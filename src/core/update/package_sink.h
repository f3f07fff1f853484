#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace tesk {

// Writes a download to a new file and hashes it (SHA-256) on a worker thread while the
// pieces arrive on the UI thread, so neither the disk nor the digest holds the UI.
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
    struct Queue {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<QByteArray> pieces;
        bool closed = false;
        bool failed = false;
    };
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<QCoro::Task<Result>> m_writing;
};

} // namespace tesk
