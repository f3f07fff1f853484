/*
 * Measures the room left on a file system and decides whether an error code or a planned write
 * means the disk is full.
 */
#include "platform/storage/disk_space.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/statvfs.h>
#endif

namespace tesk {

bool DiskSpace::isFullError(int error)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return true;
#endif
    return error == ENOSPC;
}

qint64 DiskSpace::availableBytes(const QString &path)
{
    QFileInfo place(path);
    while (!place.exists()) {
        const QFileInfo parent(place.absolutePath());
        // The root is its own parent, so a path without an existing ancestor ends here.
        if (parent.absoluteFilePath() == place.absoluteFilePath())
            return -1;
        place = parent;
    }
#ifdef Q_OS_WIN
    return QStorageInfo(place.absoluteFilePath()).bytesAvailable();
#else
    // The path itself, not its mount point (QStorageInfo reads the mount table first).
    struct statvfs answer {};
    if (::statvfs(QFile::encodeName(place.absoluteFilePath()).constData(), &answer) != 0)
        return -1;
    // The free blocks are counted in units of f_frsize: 1,000 blocks of 4,096 bytes give
    // 4,096,000.
    return qint64(answer.f_bavail) * qint64(answer.f_frsize);
#endif
}

bool DiskSpace::lacksRoomFor(const QString &path, qint64 needed)
{
    const qint64 available = availableBytes(path);
    // Writing 10,000 bytes takes 75,536 free; an unknown amount (-1) does not count as lacking
    // room.
    return available >= 0 && available < needed + kMarginBytes;
}

} // namespace tesk
