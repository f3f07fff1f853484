#pragma once

#include "support/full_disk.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

#include <gtest/gtest.h>

#include <functional>

namespace tesk::testing {

// The bytes of the file at `path`; "<missing>" when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under `folder` (its subfolders too) with its bytes.
inline QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// A writer of the program's own files with the disk of `folder` full (at the flush,
// or at the sync with Fails::Syncs), then with room again: the full disk's write must
// say it failed and leave every file under `folder` as it was, byte for byte, with no
// temporary left beside them; the write with room must say it landed. What the landed
// file holds is for the caller to check.
inline ::testing::AssertionResult failsWholeOnAFullDiskThenLands(const QString &folder,
                                                                 const std::function<bool()> &write,
                                                                 FullDisk::Fails fails = FullDisk::Fails::Writes)
{
    const QMap<QString, QByteArray> before = filesUnder(folder);
    bool written = true;
    {
        FullDisk full(folder, 0, fails);
        written = write();
    }
    if (written)
        return ::testing::AssertionFailure() << "the write on a full disk said it landed";
    const QMap<QString, QByteArray> after = filesUnder(folder);
    if (after != before) {
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key(), QByteArray("<missing>")) != it.value())
                changed << it.key() + QStringLiteral(" (%1 bytes)").arg(it.value().size());
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key()))
                changed << it.key() + QStringLiteral(" (gone)");
        return ::testing::AssertionFailure() << "the full disk's write changed files: "
                                             << changed.join(QStringLiteral(", ")).toStdString();
    }
    if (!write())
        return ::testing::AssertionFailure() << "the write with room failed";
    return ::testing::AssertionSuccess();
}

} // namespace tesk::testing
