#pragma once

#include <QString>

namespace tesk::testing {

// A folder whose disk fills up, for the code under test, without root or a mount.
//
// While a FullDisk lives, the files under its folder (its subfolders too) take `room`
// more bytes in all; past that, every write to them (write, pwrite, writev and their
// kin, from Qt, SQLite, libmpv or the program itself) fails with ENOSPC as a full disk's
// does, a write that would cross the limit writing only what still fits. statvfs of a
// path under the folder reports the room left as its free blocks. With Fails::Syncs,
// the writes land but syncing such a file (fsync, fdatasync) fails with ENOSPC instead
// (and statvfs reports no room): a file system that only finds out it has no room when
// the data go to the device.
//
// It works by standing in for the C library's calls in the test program (see
// full_disk.cpp): any program that links this file gets them, and they only look at
// a write's file while a FullDisk lives. One at a time; the disk has room again once
// it goes.
class FullDisk {
public:
    enum class Fails { Writes, Syncs };

    explicit FullDisk(const QString &folder, qint64 room = 0, Fails fails = Fails::Writes);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    // Writes and syncs refused so far.
    static int refusals();
};

// Counts the syncs (fsync, fdatasync) of the files under a folder (its subfolders too)
// while it lives, through the same stand-ins for the C library's calls as FullDisk:
// whether a store's commit reached the device, not only the page cache. One at a time;
// it may live beside a FullDisk.
class FileSyncs {
public:
    explicit FileSyncs(const QString &folder);
    ~FileSyncs();
    FileSyncs(const FileSyncs &) = delete;
    FileSyncs &operator=(const FileSyncs &) = delete;

    // Syncs of the file named `fileName` (any file of that name under the folder) so far.
    int of(const QString &fileName) const;
};

// Holds every sync (fsync, fdatasync) of a file under a folder whose name holds a text
// while it lives or until release(): a write that syncs before it is placed stays
// unfinished for as long as a test needs. Through the same stand-ins for the C
// library's calls as FullDisk; one at a time.
class HeldSyncs {
public:
    HeldSyncs(const QString &folder, const QString &nameHolds);
    ~HeldSyncs();
    HeldSyncs(const HeldSyncs &) = delete;
    HeldSyncs &operator=(const HeldSyncs &) = delete;

    void release();
    // Syncs waiting now.
    int waiting() const;
};

} // namespace tesk::testing
