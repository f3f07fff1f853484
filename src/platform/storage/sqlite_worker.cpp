#include "platform/storage/sqlite_worker.h"

#include "platform/async/clock.h"
#include "platform/debug/debug_log.h"
#include "platform/storage/disk_space.h"
#include "platform/storage/safe_file.h"

#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace tesk {

namespace {

// SQLite's word for a file that is not a database or is damaged; busy, locked, full
// or unreadable disks are passing troubles of the disk, never a reason to set it aside.
bool isDamage(const SQLite::Exception &error)
{
    const int code = error.getErrorCode();
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// Whether an opening failed for a trouble that passes: a full disk (SQLite's "database
// or disk is full", or the "disk I/O error" of a journal or shared-memory file it could
// not grow), another process holding the file, or any failure while the disk has no
// room. The file is fine; it is opened again at the next job, whatever the store chose
// for other failures.
bool isPassingTrouble(const std::exception &error, const QString &path)
{
    if (const auto *sqlite = dynamic_cast<const SQLite::Exception *>(&error)) {
        const int code = sqlite->getErrorCode() & 0xff; // the primary code of an extended one
        if (code == SQLITE_FULL || code == SQLITE_IOERR || code == SQLITE_BUSY || code == SQLITE_LOCKED)
            return true;
    }
    return DiskSpace::lacksRoomFor(path, 0);
}

// Moves `path` to "<path>.<tag>-<time>" (a free name, never one in use) with its
// journal beside it under the same suffix, so the pair can still be opened together.
// The journal goes first: one left behind would be replayed into the new file. Gives
// the new path, or an empty text when the file is still in place.
QString moveAside(const QString &path, const QString &tag)
{
    const QString stem = path + QLatin1Char('.') + tag + QLatin1Char('-')
                         + Clock::instance().now().toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside) || QFile::exists(aside + QStringLiteral("-wal")); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-journal")}) {
        if (QFile::exists(path + suffix) && !QFile::rename(path + suffix, aside + suffix)
            && !QFile::remove(path + suffix))
            return QString();
    }
    // The shared-memory index is rebuilt from the journal by whoever opens it.
    QFile::remove(path + QStringLiteral("-shm"));
    return QFile::rename(path, aside) ? aside : QString();
}

// Whether the store's folder is one it can make its files in.
bool folderWritable(const QString &databasePath)
{
    const QFileInfo folder(QFileInfo(databasePath).absolutePath());
    return folder.isDir() && folder.isWritable();
}

} // namespace

FolderNotice &SqliteWorker::unwritableFolderNotice()
{
    static FolderNotice *notice = new FolderNotice; // reported to until the process ends
    return *notice;
}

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
    m_wake.notify_all();
    m_thread.join();
}

std::string SqliteWorker::placeholders(qsizetype count)
{
    std::string text;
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
        if (std::exchange(m_failingOpenings, 0) > 0)
            DebugLog::line(QStringLiteral("[SQLite]"),
                           QStringLiteral("opened %1 again").arg(QFileInfo(m_options.path).fileName()));
        return *m_db;
    } catch (const std::exception &error) {
        const bool passing = isPassingTrouble(error, m_options.path);
        // Once per spell: a store whose disk is full tries at every job.
        if (m_failingOpenings++ == 0)
            DebugLog::line(QStringLiteral("[SQLite]"), QStringLiteral("opening %1 failed%2: %3")
                                                          .arg(QFileInfo(m_options.path).fileName(),
                                                               passing ? QStringLiteral(" (tried again at the next job)")
                                                                       : QString(),
                                                               QString::fromUtf8(error.what())));
        if (!passing && !folderWritable(m_options.path))
            unwritableFolderNotice().report(QFileInfo(m_options.path).absolutePath());
        if (m_options.openFailure == OpenFailure::Remember && !passing) {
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
        m_beforeOpenDone = true;
        if (m_options.beforeOpen) {
            try {
                m_options.beforeOpen();
            } catch (...) {
                // Clean-up before opening is best effort; the opening decides.
            }
        }
    }
    // At most one fresh start per opening: a new file that cannot be used either
    // points at the disk, not at the file.
    bool freshFile = false;
    for (;;) {
        auto db = connect();
        int otherVersion = 0;
        bool unreadable = false;
        try {
            otherVersion = prepare(*db);
        } catch (const SQLite::Exception &error) {
            if (freshFile || !isDamage(error))
                throw;
            unreadable = true;
        }
        if (!unreadable && otherVersion == 0)
            return db;
        if (freshFile)
            throw SqliteUnavailable("the new database file has an unexpected schema version");
        db.reset();
        setAside(unreadable ? SqliteFreshStart::Cause::Unreadable : SqliteFreshStart::Cause::OtherLayout, otherVersion);
        freshFile = true;
    }
}

std::unique_ptr<SQLite::Database> SqliteWorker::connect() const
{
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
    return std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
}

int SqliteWorker::prepare(SQLite::Database &db) const
{
    db.exec("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL never corrupts the file, but leaves the commits since the last
    // checkpoint unsynced; FULL syncs the journal at each commit.
    db.exec(m_options.syncEveryCommit ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version == 0) {
        SQLite::Transaction transaction(db);
        for (const std::string &statement : m_options.schema.statements)
            db.exec(statement);
        db.exec("PRAGMA user_version = " + std::to_string(m_options.schema.version));
        transaction.commit();
    } else if (version != m_options.schema.version) {
        return version;
    }
    for (const std::string &pragma : m_options.connectionPragmas)
        db.exec(pragma);
    return 0;
}

void SqliteWorker::setAside(SqliteFreshStart::Cause cause, int version)
{
    const QString &path = m_options.path;
    const QString tag = cause == SqliteFreshStart::Cause::Unreadable ? QStringLiteral("corrupt")
                                                                     : QStringLiteral("v%1").arg(version);
    const QString keptAs = moveAside(path, tag);
    if (keptAs.isEmpty())
        throw SqliteUnavailable("cannot move the unusable database file aside");
    const QString fileName = QFileInfo(path).fileName();
    const QString why = cause == SqliteFreshStart::Cause::Unreadable
                            ? QStringLiteral("could not be read")
                            : QStringLiteral("has schema version %1 (another build)").arg(version);
    DebugLog::line(QStringLiteral("[SQLite]"), QStringLiteral("%1 %2: kept as %3, a new one is made")
                                                  .arg(fileName, why, QFileInfo(keptAs).fileName()));
    if (m_options.afterFreshStart) {
        try {
            m_options.afterFreshStart({cause, keptAs});
        } catch (...) {
            // Telling is best effort; the store goes on with its new file.
        }
    }
}

void SqliteWorker::setAsideIfDamaged(const SQLite::Exception &error)
{
    if (!m_db || !isDamage(error))
        return;
    m_db.reset();
    try {
        setAside(SqliteFreshStart::Cause::Unreadable, 0);
    } catch (const std::exception &failure) {
        // The next job opens the file again and decides.
        DebugLog::line(QStringLiteral("[SQLite]"), QString::fromUtf8(failure.what()));
    }
}

} // namespace tesk
