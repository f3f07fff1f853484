#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace tesk::testing {

// Writes a few bytes at `path` and marks the file last written at `when`: a temporary a
// killed write left behind (long ago) or one a write is still filling (just now).
inline bool leaveFile(const QString &path, const QDateTime &when)
{
    QFile file(path);
    // Flushed first: a write that lands after the time is set would set it again.
    return file.open(QIODevice::WriteOnly) && file.write("partial") == 7 && file.flush()
           && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The names of the plain files in `folder`, sorted.
inline QStringList fileNamesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace tesk::testing
