#pragma once

#include <QString>

namespace tesk {

// Whether the disk a file goes to has room: what a failed write is told apart by. A
// full disk is a passing trouble the user can mend (and is told of); other failures
// (no permission, a file where a folder should be) are not.
class DiskSpace {
public:
    // The room a write leaves for the file system's own records: a disk with less than
    // this free counts as full.
    static constexpr qint64 kMarginBytes = 64 * 1024;

    // Whether `error` (an errno value) says the disk, or the user's share of it, is full.
    static bool isFullError(int error);
    // The bytes this user may still write on the file system that holds `path` (or, when
    // `path` does not exist yet, its nearest existing folder); -1 when unknown.
    static qint64 availableBytes(const QString &path);
    // Whether that file system has less than `needed` bytes, plus the margin, free.
    static bool lacksRoomFor(const QString &path, qint64 needed);
};

} // namespace tesk
