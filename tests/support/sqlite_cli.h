#pragma once

#include <QProcess>
#include <QString>

namespace tesk::testing {

// What the sqlite3 command-line program prints for SQL run on a database file: the
// stored rows as a reader other than the code under test sees them.
inline QString sqliteCli(const QString &database, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database, sql});
    if (!process.waitForFinished(30000))
        return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace tesk::testing
