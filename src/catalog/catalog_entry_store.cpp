#include "catalog/catalog_entry_store.h"

#include "platform/storage/cache_folder.h"
#include "catalog/tmdb_content_id.h"
#include "catalog/cache/m3u_entry_codec.h"
#include "content/models/content_hash.h"
#include "catalog/sorting/recency_sorters.h"
#include "platform/debug/debug_log.h"
#include "platform/async/await_future.h"
#include "platform/async/clock.h"
#include "platform/memory/release_in_worker.h"
#include "platform/async/worker_pool.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QFile>

#include <cstdint>
#include <memory>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tesk {

namespace {

constexpr int kMoviesSection = int(ContentSection::movies);
// Films added to a present films section wait under this section value, which no
// reader asks for, until their last batch is in; then they join in one transaction.
constexpr int kFilmsBeingAppended = -1 - kMoviesSection;

// The connection's page cache in KiB (a negative cache_size): 8 MiB, while the user
// browses and while a section's batches go in. A larger cache for the writes (32 MiB
// was tried) made a 100,000-film write no faster beyond noise, and the first load,
// when that write runs, is when the program holds the most.
const char *const kCachePragma = "PRAGMA cache_size = -8192";

const char *const kInsertEntry =
    "INSERT INTO entries (hash, section, grp, ord, yr, name, content_id, payload) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

void logStoreFailure(const char *operation, const std::exception &error)
{
    DebugLog::line(QStringLiteral("[CatalogSql]"),
                   QStringLiteral("%1 failed: %2").arg(QLatin1String(operation), QString::fromUtf8(error.what())));
}

std::string utf8Bytes(const QString &text)
{
    return text.toStdString();
}

// "hash = ?" for one hash, "hash IN (?,?,...)" for several; the hashes are bound.
std::string hashClause(qsizetype count)
{
    return count == 1 ? std::string("hash = ?") : "hash IN (" + SqliteWorker::placeholders(count) + ")";
}

// Binds texts from parameter `first` on; returns the next free parameter.
int bindTexts(SQLite::Statement &statement, int first, const QStringList &texts)
{
    for (const QString &text : texts)
        statement.bind(first++, utf8Bytes(text));
    return first;
}

M3UEntry decodePayload(const SQLite::Column &column)
{
    const char *text = column.getText();
    const Json parsed = Json::parse(text, text + column.getBytes(), nullptr, false);
    std::optional<M3UEntry> entry = entryFromJson(parsed);
    if (!entry)
        throw std::runtime_error("a stored entry cannot be read");
    return std::move(*entry);
}

// Every payload of the statement's rows, in row order; one unreadable payload fails all.
M3UEntryList decodeRows(SQLite::Statement &query)
{
    M3UEntryList entries;
    while (query.executeStep())
        entries.append(decodePayload(query.getColumn(0)));
    return entries;
}

// The values of one row. Working them out (the title cleaning behind the content id
// and the year above all) is most of the cost of a write, so it is done on a
// worker thread while the SQLite thread inserts the batch before.
struct PreparedRow {
    std::string group;
    std::int64_t ord = 0;
    int year = 0;
    std::string name;
    std::string contentId;
    std::string payload;
};
using PreparedBatch = std::vector<PreparedRow>;

// `ord` is the entry's index, or with `positionFallsBack` its position in the whole
// list when the index is negative.
PreparedBatch prepareBatch(const M3UEntryList &entries, qsizetype start, qsizetype count, bool positionFallsBack)
{
    PreparedBatch rows;
    rows.reserve(size_t(count));
    for (qsizetype position = start; position < start + count; ++position) {
        const M3UEntry &entry = entries.at(position);
        PreparedRow row;
        row.group = utf8Bytes(entry.group);
        row.ord = positionFallsBack && entry.index < 0 ? position : entry.index;
        row.year = MovieRecencySorter::yearForEntry(entry);
        row.name = utf8Bytes(entry.name.toLower());
        row.contentId = utf8Bytes(TmdbContentId::contentIdFor(entry));
        row.payload = entryToJson(entry, false).dump(-1, ' ', false, Json::error_handler_t::replace);
        rows.push_back(std::move(row));
    }
    return rows;
}

// One batch of rows in one transaction.
void insertBatch(SQLite::Database &db, const std::string &hash, int section, const PreparedBatch &rows)
{
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, kInsertEntry);
    for (const PreparedRow &row : rows) {
        insert.bind(1, hash);
        insert.bind(2, section);
        insert.bindNoCopy(3, row.group);
        insert.bind(4, row.ord);
        insert.bind(5, row.year);
        insert.bindNoCopy(6, row.name);
        insert.bindNoCopy(7, row.contentId);
        insert.bindNoCopy(8, row.payload);
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

// Asks the system to start writing the WAL's new frames to disk now, without waiting.
// A checkpoint must sync them before it copies pages back; written while the next
// batches are prepared and inserted, they leave that sync little to wait for. Only a
// hint: it changes nothing that a crash or power loss leaves behind.
void startWalWriteback(const SQLite::Database &db)
{
#ifdef Q_OS_LINUX
    const int fd = ::open((db.getFilename() + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
#else
    Q_UNUSED(db);
#endif
}

// Films waiting to be added to `hash` join its films section.
void joinWaitingFilms(SQLite::Database &db, const std::string &hash)
{
    SQLite::Statement update(db, "UPDATE entries SET section = ? WHERE hash = ? AND section = ?");
    update.bind(1, kMoviesSection);
    update.bind(2, hash);
    update.bind(3, kFilmsBeingAppended);
    update.exec();
}

void dropWaitingFilms(SQLite::Database &db, const std::string &hash)
{
    SQLite::Statement remove(db, "DELETE FROM entries WHERE hash = ? AND section = ?");
    remove.bind(1, hash);
    remove.bind(2, kFilmsBeingAppended);
    remove.exec();
}

bool isMarkedPresent(SQLite::Database &db, const std::string &hash, int section)
{
    SQLite::Statement select(db, "SELECT 1 FROM sec_meta WHERE hash = ? AND section = ? LIMIT 1");
    select.bind(1, hash);
    select.bind(2, section);
    return select.executeStep();
}

QStringList withoutRepeats(QStringList list)
{
    list.removeDuplicates();
    return list;
}

void removeLayoutsBefore(const QString &folder)
{
    for (int version = 1; version <= 6; ++version) {
        const QString base = folder + QStringLiteral("/tesk_catalog_sql_v%1.db").arg(version);
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString path = base + QLatin1String(suffix);
            if (QFile::exists(path))
                QFile::remove(path);
        }
    }
}

} // namespace

const std::vector<std::string> &CatalogEntryStore::schemaStatements()
{
    static const std::vector<std::string> statements = {
        "CREATE TABLE entries (hash TEXT NOT NULL, section INTEGER NOT NULL, grp TEXT NOT NULL, "
        "ord INTEGER NOT NULL, yr INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL, "
        "content_id TEXT NOT NULL DEFAULT '', payload TEXT NOT NULL)",
        "CREATE TABLE sec_meta (hash TEXT NOT NULL, section INTEGER NOT NULL, PRIMARY KEY (hash, section))",
        "CREATE INDEX idx_entries_grp ON entries(hash, section, grp, ord)",
        "CREATE INDEX idx_entries_sec ON entries(hash, section, ord)",
        "CREATE INDEX idx_entries_name ON entries(hash, section, name)",
        "CREATE INDEX idx_entries_cid ON entries(hash, section, content_id)",
        "CREATE INDEX idx_entries_recent ON entries(hash, section, yr DESC, ord ASC)",
    };
    return statements;
}

CatalogEntryStore::CatalogEntryStore(const QString &folder)
    : m_worker([&folder] {
          SqliteWorker::Options options;
          options.path = folder + QLatin1Char('/') + QLatin1String(kFileName);
          options.schema = {1, schemaStatements()};
          options.openFailure = SqliteWorker::OpenFailure::Remember;
          options.beforeOpen = [folder] { removeLayoutsBefore(folder); };
          // A films section of a hundred thousand titles lands in random order across
          // the name and content-id indexes, so every 800-row commit rewrites over a
          // thousand index pages (several MiB of WAL). Checkpointing every 65,536 pages
          // (256 MiB) instead of every 8,000 copies each index page back to the file a
          // few times per section instead of dozens, with far fewer syncs; a section
          // write ends with a checkpoint that empties the WAL file again.
          //
          // The page cache is sized for browsing: a group's rows, its index pages and
          // the search's pages. Writes raise it for their batches and give it back
          // after (see insertInBatches): a cache the size of a films section's index
          // would otherwise stay in the program's memory for the rest of the run.
          options.connectionPragmas = {kCachePragma, "PRAGMA wal_autocheckpoint = 65536"};
          return options;
      }())
{
}

CatalogEntryStore &CatalogEntryStore::instance()
{
    static CatalogEntryStore store(privateCacheFolder());
    return store;
}

// Job lambdas are named before they are awaited: GCC 12 destroys a lambda written
// inside a co_await expression twice when its captures have destructors.

QCoro::Task<bool> CatalogEntryStore::writeSection(QString hash, ContentSection section, M3UEntryList entries)
{
    try {
        const std::string hashText = utf8Bytes(hash);
        const int sectionValue = int(section);
        // The section mark goes with the old rows: until the last batch is in, the
        // section is not present, and a write that stops half-way is redone later
        // instead of being taken for a whole section.
        auto clear = [hashText, sectionValue](SQLite::Database &db) {
            SQLite::Transaction transaction(db);
            for (const char *sql : {"DELETE FROM entries WHERE hash = ? AND section = ?",
                                    "DELETE FROM sec_meta WHERE hash = ? AND section = ?"}) {
                SQLite::Statement remove(db, sql);
                remove.bind(1, hashText);
                remove.bind(2, sectionValue);
                remove.exec();
            }
            transaction.commit();
        };
        co_await m_worker.run(std::move(clear));
        const Batching batching{kWriteBatch, kWritePauseMs, true};
        co_await insertInBatches(hashText, sectionValue, entries, batching);
        // This can be the last copy of a section of a hundred thousand films (the index
        // may have let go of it meanwhile): tens of milliseconds to free.
        releaseInWorker(std::exchange(entries, {}));
        auto markPresent = [hashText, sectionValue](SQLite::Database &db) {
            SQLite::Statement mark(db, "INSERT OR REPLACE INTO sec_meta (hash, section) VALUES (?, ?)");
            mark.bind(1, hashText);
            mark.bind(2, sectionValue);
            mark.exec();
            // Gives back the disk space of the WAL the batches grew (see the
            // checkpoint interval above). The section is already marked, so a checkpoint
            // that cannot run now is no failure of the write: a later one does the work.
            db.tryExec("PRAGMA wal_checkpoint(TRUNCATE)");
        };
        co_await m_worker.run(std::move(markPresent));
        co_return true;
    } catch (const std::exception &error) {
        logStoreFailure("writeSection", error);
    }
    co_return false;
}

QCoro::Task<> CatalogEntryStore::appendSection(QString hash, M3UEntryList entries)
{
    if (entries.isEmpty())
        co_return;
    try {
        // The films section stays marked present while films are appended, so the
        // added rows must not show in it until all of them are in: a process killed
        // half-way would otherwise leave a section taken for whole that lacks part of
        // the new films, for good.
        const std::string hashText = utf8Bytes(hash);
        co_await putFilmsAside(hashText, std::move(entries));
        auto join = [hashText](SQLite::Database &db) { joinWaitingFilms(db, hashText); };
        co_await m_worker.run(std::move(join));
    } catch (const std::exception &error) {
        logStoreFailure("appendSection", error);
    }
}

QCoro::Task<> CatalogEntryStore::putFilmsAside(std::string hash, M3UEntryList films)
{
    // Films a killed or failed write left waiting must not join with these.
    auto clear = [hash](SQLite::Database &db) { dropWaitingFilms(db, hash); };
    co_await m_worker.run(std::move(clear));
    const Batching batching{kAppendBatch, kAppendPauseMs, false};
    co_await insertInBatches(std::move(hash), kFilmsBeingAppended, std::move(films), batching);
}

QCoro::Task<> CatalogEntryStore::insertInBatches(std::string hash, int section, M3UEntryList entries, Batching batching)
{
    // The rows of the next batch are prepared on a worker while the SQLite thread
    // inserts the current one; the UI thread only hands batches on.
    const auto prepare = [&entries, &batching](qsizetype start) {
        const qsizetype count = qMin<qsizetype>(batching.size, entries.size() - start);
        return startInWorker([entries, start, count, fallsBack = batching.positionFallsBack] {
            return std::make_shared<const PreparedBatch>(prepareBatch(entries, start, count, fallsBack));
        });
    };
    QFuture<std::shared_ptr<const PreparedBatch>> next = prepare(0);
    for (qsizetype start = 0; start < entries.size(); start += batching.size) {
        std::shared_ptr<const PreparedBatch> rows = co_await awaitFuture(std::move(next));
        if (start + batching.size < entries.size())
            next = prepare(start + batching.size);
        auto insert = [hash, section, rows](SQLite::Database &db) {
            insertBatch(db, hash, section, *rows);
            startWalWriteback(db);
        };
        co_await m_worker.run(std::move(insert));
        // A batch is thousands of small blocks made on a worker: freeing them here
        // kept the UI thread for tens of milliseconds.
        releaseInWorker(std::move(rows));
        const bool paused = co_await Clock::instance().sleepUnlessGoneMs(&m_lifetime, batching.pauseMs);
        if (!paused)
            throw std::runtime_error("the store was closed during the write");
    }
    // The pages the write left cached are given back now rather than kept for reads.
    auto shrinkCache = [](SQLite::Database &db) { db.exec("PRAGMA shrink_memory"); };
    co_await m_worker.run(std::move(shrinkCache));
}

QCoro::Task<> CatalogEntryStore::rehash(QString oldHash, QString newHash, M3UEntryList addedFilms)
{
    if (!isContentHash(oldHash) || !isContentHash(newHash) || oldHash == newHash)
        co_return;
    try {
        const std::string from = utf8Bytes(oldHash);
        const std::string to = utf8Bytes(newHash);
        // The added films wait aside under the old hash and join in the move's own
        // transaction: the new hash's films section is never present without them.
        const bool adding = !addedFilms.isEmpty();
        if (adding)
            co_await putFilmsAside(from, std::move(addedFilms));
        // One transaction: rows and section marks move together or not at all, and
        // rows the new hash already had are replaced instead of doubled.
        auto move = [from, to, adding](SQLite::Database &db) {
            SQLite::Transaction transaction(db);
            for (const char *sql : {"DELETE FROM entries WHERE hash = ?", "DELETE FROM sec_meta WHERE hash = ?"}) {
                SQLite::Statement remove(db, sql);
                remove.bind(1, to);
                remove.exec();
            }
            for (const char *sql :
                 {"UPDATE entries SET hash = ? WHERE hash = ?", "UPDATE sec_meta SET hash = ? WHERE hash = ?"}) {
                SQLite::Statement update(db, sql);
                update.bind(1, to);
                update.bind(2, from);
                update.exec();
            }
            // Films are added only to a whole films section; rows left waiting by
            // an earlier write that was cut short never join.
            if (adding && isMarkedPresent(db, to, kMoviesSection))
                joinWaitingFilms(db, to);
            dropWaitingFilms(db, to);
            transaction.commit();
        };
        co_await m_worker.run(std::move(move));
    } catch (const std::exception &error) {
        logStoreFailure("rehash", error);
    }
}

QCoro::Task<bool> CatalogEntryStore::hasSection(QString hash, ContentSection section)
{
    try {
        auto query = [hashText = utf8Bytes(hash), sectionValue = int(section)](SQLite::Database &db) {
            return isMarkedPresent(db, hashText, sectionValue);
        };
        co_return co_await m_worker.run(std::move(query));
    } catch (const std::exception &error) {
        logStoreFailure("hasSection", error);
    }
    co_return false;
}

QCoro::Task<M3UEntryList> CatalogEntryStore::recentByYearAll(QStringList hashes)
{
    if (hashes.isEmpty())
        co_return {};
    try {
        auto query = [hashes](SQLite::Database &db) {
            SQLite::Statement select(db, "SELECT payload FROM entries WHERE " + hashClause(hashes.size()) +
                                             " AND section = ? ORDER BY yr DESC, ord ASC LIMIT ?");
            int next = bindTexts(select, 1, hashes);
            select.bind(next++, kMoviesSection);
            select.bind(next, kRecentLimit);
            return decodeRows(select);
        };
        co_return co_await m_worker.run(std::move(query));
    } catch (const std::exception &error) {
        logStoreFailure("recentByYearAll", error);
    }
    co_return {};
}

QCoro::Task<M3UEntryList> CatalogEntryStore::pageAll(QStringList hashes, QStringList groups)
{
    if (hashes.isEmpty())
        co_return {};
    try {
        auto query = [hashes, groups = withoutRepeats(groups)](SQLite::Database &db) {
            std::string sql = "SELECT payload FROM entries WHERE " + hashClause(hashes.size()) + " AND section = ?";
            if (!groups.isEmpty())
                sql += " AND grp IN (" + SqliteWorker::placeholders(groups.size()) + ")";
            sql += " ORDER BY ord ASC LIMIT ? OFFSET 0";
            SQLite::Statement select(db, sql);
            int next = bindTexts(select, 1, hashes);
            select.bind(next++, kMoviesSection);
            next = bindTexts(select, next, groups);
            select.bind(next, kPageLimit);
            return decodeRows(select);
        };
        co_return co_await m_worker.run(std::move(query));
    } catch (const std::exception &error) {
        logStoreFailure("pageAll", error);
    }
    co_return {};
}

QCoro::Task<OrderedMap<QString, M3UEntry>> CatalogEntryStore::entriesByContentIds(QString hash, QStringList contentIds)
{
    using Found = OrderedMap<QString, M3UEntry>;
    if (contentIds.isEmpty())
        co_return Found{};
    try {
        auto query = [hashText = utf8Bytes(hash), ids = withoutRepeats(contentIds)](SQLite::Database &db) {
            Found found;
            for (qsizetype start = 0; start < ids.size(); start += kContentIdChunk) {
                const QStringList chunk = ids.mid(start, kContentIdChunk);
                SQLite::Statement select(db, "SELECT content_id, payload FROM entries WHERE hash = ? AND section = ? "
                                             "AND content_id IN (" +
                                                 SqliteWorker::placeholders(chunk.size()) + ")");
                select.bind(1, hashText);
                select.bind(2, kMoviesSection);
                bindTexts(select, 3, chunk);
                while (select.executeStep()) {
                    const QString contentId = QString::fromUtf8(select.getColumn(0).getText());
                    if (!found.contains(contentId))
                        found.insert(contentId, decodePayload(select.getColumn(1)));
                }
            }
            return found;
        };
        co_return co_await m_worker.run(std::move(query));
    } catch (const std::exception &error) {
        logStoreFailure("entriesByContentIds", error);
    }
    co_return Found{};
}

QCoro::Task<bool> CatalogEntryStore::deleteForHash(QString hash)
{
    if (!isContentHash(hash))
        co_return false;
    try {
        auto remove = [hashText = utf8Bytes(hash)](SQLite::Database &db) {
            SQLite::Transaction transaction(db);
            for (const char *sql : {"DELETE FROM entries WHERE hash = ?", "DELETE FROM sec_meta WHERE hash = ?"}) {
                SQLite::Statement statement(db, sql);
                statement.bind(1, hashText);
                statement.exec();
            }
            transaction.commit();
        };
        co_await m_worker.run(std::move(remove));
        co_return true;
    } catch (const std::exception &error) {
        logStoreFailure("deleteForHash", error);
    }
    co_return false;
}

} // namespace tesk
