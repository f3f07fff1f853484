/*
 * Puts a file that a store cannot use at a given path, and checks afterwards what became of it.
 * The truncated and newer kinds share one route: a real SQLite database is filled in a
 * transaction, then either stamped with a high version or cut in half once closed. The table name,
 * the row count of 200 and version 99 are repeated in the check that recognises the newer
 * database, so they must change together.
 */
#include "support/unusable_database.h"

#include "platform/storage/safe_file.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace tesk::testing {

const char *nameOf(UnusableDatabase kind)
{
    switch (kind) {
    case UnusableDatabase::RandomBytes: return "random bytes";
    case UnusableDatabase::Truncated: return "a truncated file";
    case UnusableDatabase::NewerSchema: return "a newer schema";
    }
    return "?";
}

bool writeUnusableDatabase(UnusableDatabase kind, const QString &path)
{
    if (!SafeFile::ensurePrivateDir(QFileInfo(path).absolutePath()))
        return false;
    // An earlier database left here would already hold the table, and CREATE TABLE would fail.
    QFile::remove(path);
    if (kind == UnusableDatabase::RandomBytes) {
        QByteArray noise(4096, Qt::Uninitialized);
        // The fixed seed gives the same noise on every run.
        QRandomGenerator generator(4096);
        for (char &byte : noise)
            byte = char(generator.bounded(256));
        // Random bytes could only pass for a database with SQLite's 16-byte header.
        noise[0] = 'x';
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(noise) == noise.size();
    }
    // The connection lives only inside this block, so the file is closed before it is resized
    // below.
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Transaction transaction(db);
        db.exec("CREATE TABLE later_build (id INTEGER PRIMARY KEY, text TEXT NOT NULL)");
        SQLite::Statement insert(db, "INSERT INTO later_build (text) VALUES (?)");
        // Enough pages that half the file lacks most of them.
        for (int i = 0; i < 200; ++i) {
            // 200 rows of 500 letters make at least 100,000 bytes of content.
            insert.bind(1, std::string(500, char('a' + i % 26)));
            insert.exec();
            insert.reset();
        }
        db.exec(kind == UnusableDatabase::NewerSchema ? "PRAGMA user_version = 99" : "PRAGMA user_version = 1");
        // An exception before this point rolls everything back as the transaction is destroyed.
        transaction.commit();
    } catch (const std::exception &) {
        return false;
    }
    if (kind == UnusableDatabase::Truncated) {
        QFile file(path);
        return file.resize(file.size() / 2);
    }
    return true;
}

QStringList keptAside(const QString &folder, const QString &fileName)
{
    QStringList kept;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        // For "a.db", the name "a.db.old" counts, but "a.db" itself and "a.db.old-wal" do not.
        if (name.startsWith(fileName + QLatin1Char('.')) && !name.endsWith(QStringLiteral("-wal"))
            && !name.endsWith(QStringLiteral("-shm")))
            kept.append(name);
    }
    return kept;
}

bool isTheNewerDatabase(const QString &path)
{
    try {
        // Opening read-only never creates a missing file; it throws instead, which gives false.
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("PRAGMA user_version").getInt() == 99
               && db.execAndGet("SELECT COUNT(*) FROM later_build").getInt() == 200;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace tesk::testing
