#pragma once

#include <QString>
#include <QStringList>

namespace tesk::testing {

// What the code under test asks of the file system under a folder, in the order it asks
// it: while a FileCallLog lives, every file put in place under a name under `folder` (a
// rename, or a link that names a file made without one) and every sync (fsync,
// fdatasync) of a folder under it (itself included), from any thread, through the same
// stand-ins for the C library's calls as FullDisk (full_disk.cpp). Entries read
// "place <path>" and "sync <folder>", paths relative to `folder` ("." for the folder
// itself). One at a time.
class FileCallLog {
public:
    explicit FileCallLog(const QString &folder);
    ~FileCallLog();
    FileCallLog(const FileCallLog &) = delete;
    FileCallLog &operator=(const FileCallLog &) = delete;

    QStringList calls() const;
};

} // namespace tesk::testing
