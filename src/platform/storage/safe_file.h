#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace tesk {

// File helpers that never throw and never leave a half-written file behind.
class SafeFile {
public:
    enum Permissions { Default, OwnerOnly };
    // Why a write did not land: the disk is full (a passing trouble, the user can make
    // room), or anything else (no permission, a file where a folder should be).
    enum class Failure { None, DiskFull, Other };

    // Writes `bytes` to a temporary file beside `path` (creating missing folders), hands
    // them to the disk and checks that every byte got there, then renames it over `path`
    // and syncs the folder (and the parents of the folders it made), so the new file is
    // the one a power cut leaves.
    // Returns false on failure, with `path` as it was and the temporary gone; `failure`
    // (when given) says why.
    static bool writeAtomically(const QString &path, const QByteArray &bytes, Permissions permissions = Default,
                                Failure *failure = nullptr);
    // Hands one piece of a file to the disk; false once writing failed.
    using PieceWriter = std::function<bool(QByteArrayView piece)>;
    // The same for a file made piece by piece, so that a large one is never whole in
    // memory: `produce` passes every piece, in order, to the writer it is given and
    // stops with false when the writer answers false; nothing at `path` changes then.
    static bool writeAtomically(const QString &path, const std::function<bool(const PieceWriter &)> &produce,
                                Permissions permissions = Default, Failure *failure = nullptr);
    // For caches rebuilt from elsewhere: the same temporary file and rename, so a process
    // that dies mid-write never leaves half a file, but without waiting for the disk. A
    // power cut can still leave the file short or empty, which its reader must detect.
    static bool writeReplaceable(const QString &path, const QByteArray &bytes, Permissions permissions = Default,
                                 Failure *failure = nullptr);
    // The whole file, or nullopt-like empty result with ok=false.
    static QByteArray readAll(const QString &path, bool *ok = nullptr);
    // Hands the folder's entries to the device, so that a file renamed or created in it
    // stays after a power cut; false when that fails. Best effort: the rename itself
    // already happened.
    static bool syncFolder(const QString &dir);
    // Creates `dir` (and parents) readable only by the owner.
    static bool ensurePrivateDir(const QString &dir);

    // A write in flight keeps touching its temporary; one left alone this long belongs
    // to a write that never finished (its process was killed).
    static constexpr qint64 kStaleTemporaryMs = 3'600'000;
    // The final name a temporary of these writes stands for: "<name>.XXXXXX" (written
    // whole or streamed) or "<name>.XXXXXX.part" (writeReplaceable); empty for any other.
    static QString finalNameOfTemporary(const QString &fileName);
    // Removes the temporaries in `folder` (not its subfolders) whose final name
    // `isOwnFile` accepts and that nothing has written for kStaleTemporaryMs on the
    // process clock. Returns how many went. Never throws.
    static int removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &)> &isOwnFile);
    // Removes every temporary of these writes in `folder` and its subfolders, however
    // recent: only for a process that knows no write is under way there (it holds the
    // profile's lock, so no other process writes, and has not started a write itself).
    // Links to folders are not followed. Returns how many went. Never throws.
    static int removeAllTemporaries(const QString &folder);

private:
    static bool writeAtomically(const QString &path, qint64 knownBytes,
                                const std::function<bool(const PieceWriter &)> &produce, Permissions permissions,
                                Failure *failure);
};

} // namespace tesk
