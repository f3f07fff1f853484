/*
 * Flattens content libraries into three SQLite tables and reassembles them: groups as rows, items
 * as JSON payloads, and one meta row that ties a source to its content hash. The public coroutines
 * turn their Qt strings into UTF-8, pack them into a job and await it on m_worker, while the free
 * functions do the longer SQL work inside that job. SQL promises no row order of its own, so
 * sort_order carries the order of groups and items from writing to reading. An exception caught
 * around an await is logged and becomes false, nullopt or, for indexLibrary, a plain return.
 */
#include "catalog/library_mirror_store.h"

#include "platform/storage/cache_folder.h"
#include "content/models/content_hash.h"
#include "platform/debug/debug_log.h"
#include "platform/async/clock.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdint>

namespace tesk {

namespace {

void logFailure(const char *operation, const std::exception &error)
{
    DebugLog::line(QStringLiteral("[CatalogMirror]"),
                   QStringLiteral("%1 failed: %2").arg(QLatin1String(operation), QString::fromUtf8(error.what())));
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString text(const SQLite::Column &column)
{
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// Clears the source's rows in all three tables, then writes groups, items and the meta row. The
// inserts are plain INSERTs, so a repeated primary key throws and leaves the function before the
// commit.
void mirror(SQLite::Database &db, const std::string &sourceId, const ContentLibrary &library,
            const std::string &contentHash, qint64 mirroredAtMs)
{
    // Rolls back in its destructor unless commit() was reached, so an exception below also
    // restores the rows just deleted.
    SQLite::Transaction transaction(db);
    for (const char *sql : {"DELETE FROM catalog_items WHERE source_id = ?", "DELETE FROM catalog_groups WHERE source_id = ?",
                            "DELETE FROM catalog_meta WHERE source_id = ?"}) {
        SQLite::Statement remove(db, sql);
        remove.bind(1, sourceId);
        remove.exec();
    }
    SQLite::Statement insertGroup(db, "INSERT INTO catalog_groups (source_id, kind, group_id, title, subtitle, sort_order) "
                                      "VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement insertItem(db, "INSERT INTO catalog_items (source_id, group_id, item_id, sort_order, payload) "
                                     "VALUES (?, ?, ?, ?, ?)");
    int groupOrder = 0; // runs on across the lists
    // The list's key becomes the `kind` column. readLibrary binds the same keys, so rows written
    // under a key that is later renamed would no longer be found.
    for (int position = 0; position < int(ContentLibrary::kListKeys.size()); ++position) {
        for (const ContentGroup &group : library.list(position)) {
            const std::string groupId = utf8(group.id);
            insertGroup.bind(1, sourceId);
            insertGroup.bind(2, ContentLibrary::kListKeys[size_t(position)]);
            insertGroup.bind(3, groupId);
            insertGroup.bind(4, utf8(group.title));
            insertGroup.bind(5, utf8(group.sub));
            // With two groups in the first list and three in the second, the second list gets 2, 3
            // and 4. Reading filters by kind first, so only the order within a list matters.
            insertGroup.bind(6, groupOrder++);
            insertGroup.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // the reset must come before the next group is bound.
            insertGroup.reset();
            int itemOrder = 0;
            for (const ContentItemPtr &item : group.items) {
                insertItem.bind(1, sourceId);
                insertItem.bind(2, groupId);
                insertItem.bind(3, utf8(item->id));
                insertItem.bind(4, itemOrder++);
                // The replace handler writes U+FFFD for invalid UTF-8. The default handler would
                // throw, and one damaged string would then undo the mirror of the whole source.
                insertItem.bind(5, item->toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
                insertItem.exec();
                insertItem.reset();
            }
        }
    }
    SQLite::Statement insertMeta(db, "INSERT INTO catalog_meta (source_id, content_hash, updated_at) VALUES (?, ?, ?)");
    insertMeta.bind(1, sourceId);
    insertMeta.bind(2, contentHash);
    insertMeta.bind(3, std::int64_t(mirroredAtMs));
    insertMeta.exec();
    transaction.commit();
}

// Parsing runs with exceptions off, so broken JSON arrives as a discarded value and is turned into
// an error here. The error leaves readLibrary too, so a single bad payload ends the whole rebuild.
ContentItemPtr decodeItem(const SQLite::Column &payload)
{
    const char *begin = payload.getText();
    const Json parsed = Json::parse(begin, begin + payload.getBytes(), nullptr, false);
    if (parsed.is_discarded())
        throw ContentDecodeError("a mirrored item is not JSON");
    return decodeContentItem(parsed);
}

// Steps through each list's groups and, for each group, runs the items query inside the still open
// groups query. Both statements are prepared once and rebound. A preview differs only in its
// LIMIT, the third placeholder: the first list, for example, yields at most 90 groups of 8 items,
// so 720 items.
ContentLibrary readLibrary(SQLite::Database &db, const std::string &sourceId, bool preview)
{
    const std::string limit = preview ? " LIMIT ?" : "";
    SQLite::Statement groups(db, "SELECT group_id, title, subtitle FROM catalog_groups WHERE source_id = ? AND kind = ? "
                                 "ORDER BY sort_order ASC" + limit);
    SQLite::Statement items(db, "SELECT payload FROM catalog_items WHERE source_id = ? AND group_id = ? "
                                "ORDER BY sort_order ASC" + limit);
    ContentLibrary library;
    for (int position = 0; position < int(ContentLibrary::kListKeys.size()); ++position) {
        groups.reset();
        groups.bind(1, sourceId);
        groups.bind(2, ContentLibrary::kListKeys[size_t(position)]);
        if (preview)
            groups.bind(3, LibraryMirrorStore::kPreviewGroups[size_t(position)]);
        ContentGroupList &list = library.list(position);
        while (groups.executeStep()) {
            ContentGroup group;
            group.id = text(groups.getColumn(0));
            group.title = text(groups.getColumn(1));
            group.sub = text(groups.getColumn(2)); // NULL reads as empty
            items.reset();
            items.bind(1, sourceId);
            items.bind(2, utf8(group.id));
            if (preview)
                items.bind(3, LibraryMirrorStore::kPreviewItemsPerGroup);
            while (items.executeStep())
                group.items.append(decodeItem(items.getColumn(0)));
            list.append(std::move(group));
        }
    }
    return library;
}

} // namespace

// Both indexes end in sort_order after the columns the rebuild queries compare, so SQLite can read
// the rows already in order without a separate sort. The primary keys are what make mirror() fail
// on repeated ids.
const std::vector<std::string> &LibraryMirrorStore::schemaStatements()
{
    static const std::vector<std::string> statements = {
        "CREATE TABLE catalog_meta (source_id TEXT PRIMARY KEY, content_hash TEXT NOT NULL, updated_at INTEGER NOT NULL)",
        "CREATE TABLE catalog_groups (source_id TEXT NOT NULL, kind TEXT NOT NULL, group_id TEXT NOT NULL, "
        "title TEXT NOT NULL, subtitle TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT NULL, "
        "PRIMARY KEY (source_id, kind, group_id))",
        "CREATE TABLE catalog_items (source_id TEXT NOT NULL, group_id TEXT NOT NULL, item_id TEXT NOT NULL, "
        "sort_order INTEGER NOT NULL, payload TEXT NOT NULL, PRIMARY KEY (source_id, group_id, item_id))",
        "CREATE INDEX idx_groups_source_kind ON catalog_groups(source_id, kind, sort_order)",
        "CREATE INDEX idx_items_source_group ON catalog_items(source_id, group_id, sort_order)",
    };
    return statements;
}

LibraryMirrorStore::LibraryMirrorStore(const QString &folder)
    : m_worker([&folder] {
          SqliteWorker::Options options;
          options.path = folder + QLatin1Char('/') + QLatin1String(kFileName);
          options.schema = {1, schemaStatements()};
          // The mirror is a fall-back of the cache: a later call may find the folder usable.
          options.openFailure = SqliteWorker::OpenFailure::Retry;
          return options;
      }())
{
}

LibraryMirrorStore &LibraryMirrorStore::instance()
{
    static LibraryMirrorStore database(privateCacheFolder());
    return database;
}

// Job lambdas are named before they are awaited: GCC 12 destroys a lambda written
// inside a co_await expression twice when its captures have destructors.

QCoro::Task<> LibraryMirrorStore::indexLibrary(QString sourceId, ContentLibrary library, QString contentHash)
{
    // The time is read while the job is being built, so updated_at records when mirroring was
    // asked for, not when the worker got to it. A failure ends in the log only; hasIndex can tell
    // afterwards.
    try {
        // The library moves into the job, which ends on the database's thread: when this
        // frame held its last share, ending it freed the whole library on the UI thread.
        auto job = [sourceText = utf8(sourceId), library = std::move(library), hashText = utf8(contentHash),
                    mirroredAtMs = Clock::instance().nowMs()](SQLite::Database &db) {
            mirror(db, sourceText, library, hashText, mirroredAtMs);
        };
        co_await m_worker.run(std::move(job));
    } catch (const std::exception &error) {
        logFailure("indexLibrary", error);
    }
}

QCoro::Task<bool> LibraryMirrorStore::hasIndex(QString sourceId, QString contentHash)
{
    try {
        // source_id is the primary key of catalog_meta, so at most one row can match. Once a
        // source is mirrored again under a new hash, its old hash gives false, and so does a
        // failed query.
        auto query = [sourceText = utf8(sourceId), hashText = utf8(contentHash)](SQLite::Database &db) {
            SQLite::Statement select(db, "SELECT 1 FROM catalog_meta WHERE source_id = ? AND content_hash = ? LIMIT 1");
            select.bind(1, sourceText);
            select.bind(2, hashText);
            return select.executeStep();
        };
        co_return co_await m_worker.run(std::move(query));
    } catch (const std::exception &error) {
        logFailure("hasIndex", error);
    }
    co_return false;
}

QCoro::Task<std::optional<ContentLibrary>> LibraryMirrorStore::buildPreview(QString sourceId)
{
    return rebuild(std::move(sourceId), true);
}

QCoro::Task<std::optional<ContentLibrary>> LibraryMirrorStore::buildFull(QString sourceId)
{
    return rebuild(std::move(sourceId), false);
}

QCoro::Task<std::optional<ContentLibrary>> LibraryMirrorStore::rebuild(QString sourceId, bool preview)
{
    try {
        auto read = [sourceText = utf8(sourceId), preview](SQLite::Database &db) {
            return readLibrary(db, sourceText, preview);
        };
        co_return co_await m_worker.run(std::move(read));
    } catch (const std::exception &error) {
        logFailure(preview ? "buildPreview" : "buildFull", error);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> LibraryMirrorStore::deleteForHash(QString contentHash)
{
    if (!isContentHash(contentHash))
        co_return false;
    try {
        auto remove = [hashText = utf8(contentHash)](SQLite::Database &db) {
            SQLite::Transaction transaction(db);
            // The order matters: the first two deletes find their sources through catalog_meta.
            // With the meta rows gone first, the subqueries would be empty and the items and
            // groups would stay behind.
            for (const char *sql :
                 {"DELETE FROM catalog_items WHERE source_id IN (SELECT source_id FROM catalog_meta WHERE content_hash = ?)",
                  "DELETE FROM catalog_groups WHERE source_id IN (SELECT source_id FROM catalog_meta WHERE content_hash = ?)",
                  "DELETE FROM catalog_meta WHERE content_hash = ?"}) {
                SQLite::Statement statement(db, sql);
                statement.bind(1, hashText);
                statement.exec();
            }
            transaction.commit();
        };
        co_await m_worker.run(std::move(remove));
        co_return true;
    } catch (const std::exception &error) {
        logFailure("deleteForHash", error);
    }
    co_return false;
}

QCoro::Task<bool> LibraryMirrorStore::deleteSource(QString sourceId)
{
    try {
        // Each delete filters on source_id itself, so unlike in deleteForHash the order is free. A
        // source with no rows still gives true, because deleting nothing is not an error.
        auto remove = [sourceText = utf8(sourceId)](SQLite::Database &db) {
            SQLite::Transaction transaction(db);
            for (const char *sql : {"DELETE FROM catalog_items WHERE source_id = ?",
                                    "DELETE FROM catalog_groups WHERE source_id = ?",
                                    "DELETE FROM catalog_meta WHERE source_id = ?"}) {
                SQLite::Statement statement(db, sql);
                statement.bind(1, sourceText);
                statement.exec();
            }
            transaction.commit();
        };
        co_await m_worker.run(std::move(remove));
        co_return true;
    } catch (const std::exception &error) {
        logFailure("deleteSource", error);
    }
    co_return false;
}

} // namespace tesk
