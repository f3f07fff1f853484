#include "settings/update/package_sink.h"

#include "platform/async/async.h"
#include "platform/crypto/crypto_digest.h"

#include <QFile>

namespace tesk {

// The file and its running digest: created by the first job, then handed from job to
// job (each begins after the one before ended, so one thread at a time uses it).
struct PackageSink::File {
    explicit File(QString path) : path(std::move(path)), digest(CryptoDigest::sha256()) {}
    QString path;
    QFile file;
    bool opened = false;
    CryptoDigest digest;
    Result result;

    // False once writing has failed.
    bool write(const std::deque<QByteArray> &pieces)
    {
        if (!result.error.isEmpty())
            return false;
        if (!opened) {
            opened = true;
            file.setFileName(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                result.error = file.errorString();
                return false;
            }
        }
        for (const QByteArray &piece : pieces) {
            if (file.write(piece) != piece.size()) {
                result.error = file.errorString();
                return false;
            }
            digest.add(piece);
            result.bytes += piece.size();
        }
        return true;
    }

    Result close()
    {
        if (!opened)
            write({}); // an empty download still makes its (empty) file
        if (file.isOpen() && result.error.isEmpty() && !file.flush())
            result.error = file.errorString();
        file.close();
        result.sha256Hex = digest.hexResult();
        return result;
    }
};

PackageSink::PackageSink(QString path) : m_file(std::make_shared<File>(std::move(path))) {}

PackageSink::~PackageSink() = default;

bool PackageSink::push(QByteArray piece)
{
    if (m_failed)
        return false;
    m_waiting.push_back(std::move(piece));
    if (!m_drainRunning) {
        m_drainRunning = true;
        m_draining.emplace(drain());
    }
    return true;
}

QCoro::Task<> PackageSink::drain()
{
    // Runs while the sink exists: finish() awaits it before the sink can go.
    while (!m_waiting.empty() && !m_failed) {
        std::deque<QByteArray> pieces;
        pieces.swap(m_waiting);
        auto write = [file = m_file, pieces = std::move(pieces)] { return file->write(pieces); };
        const bool written = co_await runInWorker(std::move(write));
        if (!written)
            m_failed = true;
    }
    m_waiting.clear();
    m_drainRunning = false;
}

QCoro::Task<PackageSink::Result> PackageSink::finish()
{
    if (m_draining) {
        // The last pieces are written by the drain running now, if one is.
        QCoro::Task<> last = std::move(*m_draining);
        m_draining.reset();
        co_await std::move(last);
    }
    auto close = [file = m_file] { return file->close(); };
    Result result = co_await runInWorker(std::move(close));
    co_return result;
}

} // namespace tesk
