/*
 * Runs database jobs one after another on a single thread that owns the SQLite connection. Callers
 * add jobs to a queue guarded by m_mutex, and m_wake tells the loop about new work or about
 * stopping. The connection is opened by the first call of connection(), which prepares the folder,
 * the file and the schema before handing it out. Since m_db and the stored opening error are used
 * without the lock, connection() has to be called from inside a job.
 */
#include "platform/sqlite_worker.h"

#include "platform/debug/debug_log.h"
#include "platform/safe_file.h"

#include <SQLiteCpp/Transaction.h>

#include <QFile>
#include <QFileInfo>

namespace tesk {

SqliteWorker::SqliteWorker(Options options) : m_options(std::move(options))
{
    m_thread = std::thread([this] { loop(); });
}

SqliteWorker::~SqliteWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // The flag is set under the mutex, so the loop cannot miss it between testing its condition
    // and going to sleep. The join then waits until the queue is drained.
    m_wake.notify_all();
    m_thread.join();
}

std::string SqliteWorker::placeholders(qsizetype count)
{
    std::string text;
    // A count of 3 builds "?,?,?", 5 characters in the 6 reserved; zero or a negative count gives
    // an empty string.
    text.reserve(size_t(qMax<qsizetype>(0, count * 2)));
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            text += ',';
        text += '?';
    }
    return text;
}

void SqliteWorker::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SqliteWorker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Queued jobs still run when stopping: their callers are waiting for them.
            if (m_jobs.empty())
                break;
            // Taken out under the lock but run after its release, so other threads can queue work
            // during a long job and a job can itself call enqueue.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
    m_db.reset(); // closed on the thread that used it
}

SQLite::Database &SqliteWorker::connection()
{
    if (m_db)
        return *m_db;
    if (m_openError)
        std::rethrow_exception(m_openError);
    try {
        m_db = open();
        return *m_db;
    } catch (const std::exception &error) {
        DebugLog::line(QStringLiteral("[SQLite]"), QStringLiteral("opening %1 failed: %2")
                                                      .arg(QFileInfo(m_options.path).fileName(),
                                                           QString::fromUtf8(error.what())));
        // With Remember the first failure is final: later calls rethrow the stored exception
        // without trying the file again. Otherwise m_db stays empty and the next call makes a new
        // attempt.
        if (m_options.openFailure == OpenFailure::Remember) {
            m_openError = std::make_exception_ptr(SqliteUnavailable(error.what()));
            m_openFailed.store(true, std::memory_order_release);
            std::rethrow_exception(m_openError);
        }
        throw SqliteUnavailable(error.what());
    }
}

std::unique_ptr<SQLite::Database> SqliteWorker::open()
{
    if (!m_beforeOpenDone) {
        // Set before the call, so a callback that throws is not run again when opening is retried.
        m_beforeOpenDone = true;
        if (m_options.beforeOpen) {
            try {
                m_options.beforeOpen();
            } catch (...) {
                // Clean-up before opening is best effort; the opening decides.
            }
        }
    }
    const QString &path = m_options.path;
    if (!SafeFile::ensurePrivateDir(QFileInfo(path).absolutePath()))
        throw SqliteUnavailable("cannot create the database folder");
    // Create the file with owner-only permissions before SQLite does (its journal and
    // WAL files copy the database file's mode).
    QFile file(path);
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.exists()) {
        if (!file.open(QIODevice::ReadWrite | QIODevice::NewOnly, ownerOnly))
            throw SqliteUnavailable("cannot create the database file");
        file.close();
    } else {
        file.setPermissions(ownerOnly);
    }

    auto db = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db->exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL never corrupts the file; a power cut may drop the last commits,
    // which these stores rebuild anyway.
    db->exec("PRAGMA synchronous = NORMAL");
    const int version = db->execAndGet("PRAGMA user_version").getInt();
    if (version == 0) {
        // The version number is committed together with the schema, so an interrupted creation
        // rolls back to version 0 and the next opening runs all the statements again.
        SQLite::Transaction transaction(*db);
        for (const std::string &statement : m_options.schema.statements)
            db->exec(statement);
        db->exec("PRAGMA user_version = " + std::to_string(m_options.schema.version));
        transaction.commit();
    } else if (version != m_options.schema.version) {
        throw SqliteUnavailable("unexpected schema version " + std::to_string(version));
    }
    for (const std::string &pragma : m_options.connectionPragmas)
        db->exec(pragma);
    return db;
}

} // namespace tesk
