/*
 * Passes pieces from push() to a worker through a queue guarded by a mutex; the worker writes and
 * hashes them one at a time, outside the lock. The queue is held by shared pointer, so the worker
 * can outlive the sink. The worker occupies its thread until finish() or the destructor closes the
 * queue.
 */
#include "core/update/package_sink.h"

#include "core/platform/async.h"
#include "core/platform/crypto_digest.h"

#include <QFile>

#include <memory>

namespace tesk {

PackageSink::PackageSink(QString path) : m_queue(std::make_shared<Queue>())
{
    auto write = [queue = m_queue, path = std::move(path)]() -> Result {
        Result result;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            result.error = file.errorString();
            std::lock_guard lock(queue->mutex);
            // From here on push() refuses pieces, while the loop below still empties the queue and
            // waits for it to be closed.
            queue->failed = true;
        }
        CryptoDigest digest = CryptoDigest::sha256();
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock lock(queue->mutex);
                queue->ready.wait(lock, [&queue] { return queue->closed || !queue->pieces.empty(); });
                // The wait ends with an empty queue only once it is closed, so pieces pushed
                // before finish() are all taken first.
                if (queue->pieces.empty())
                    break;
                piece = std::move(queue->pieces.front());
                queue->pieces.pop_front();
                if (!result.error.isEmpty())
                    continue; // drained unwritten after a failure
            }
            if (file.write(piece) != piece.size()) {
                result.error = file.errorString();
                std::lock_guard lock(queue->mutex);
                queue->failed = true;
                continue;
            }
            // Hashed only after a full write, so the digest and the byte count cover the same
            // pieces.
            digest.add(piece);
            result.bytes += piece.size();
        }
        if (file.isOpen() && result.error.isEmpty() && !file.flush())
            result.error = file.errorString();
        file.close();
        // Filled in after a failure too, so `error` has to be checked before the digest is used.
        result.sha256Hex = digest.hexResult();
        return result;
    };
    m_writing = std::make_unique<QCoro::Task<Result>>(runInWorker(std::move(write)));
}

PackageSink::~PackageSink()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
        // Makes the worker stop after the piece in hand; what was already written stays on disk.
        m_queue->pieces.clear();
    }
    m_queue->ready.notify_all();
}

bool PackageSink::push(QByteArray piece)
{
    {
        std::lock_guard lock(m_queue->mutex);
        if (m_queue->failed || m_queue->closed)
            return false;
        m_queue->pieces.push_back(std::move(piece));
    }
    m_queue->ready.notify_one();
    return true;
}

QCoro::Task<PackageSink::Result> PackageSink::finish()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
    }
    m_queue->ready.notify_all();
    // Awaiting uses the task up, so finish() can be called only once.
    co_return co_await std::move(*m_writing);
}

} // namespace tesk
