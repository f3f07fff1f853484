#pragma once

#include <QByteArray>
#include <QString>

namespace tesk {

// File helpers that never throw and never leave a half-written file behind.
class SafeFile {
public:
    enum Permissions { Default, OwnerOnly };

    // Writes `bytes` to a temporary file beside `path`, flushes it and renames it over
    // `path`; creates missing folders. Returns false (and leaves `path` as it was) on failure.
    static bool writeAtomically(const QString &path, const QByteArray &bytes, Permissions permissions = Default);
    // For caches rebuilt from elsewhere: the same temporary file and rename, so a process
    // that dies mid-write never leaves half a file, but without waiting for the disk. A
    // power cut can still leave the file short or empty, which its reader must detect.
    static bool writeReplaceable(const QString &path, const QByteArray &bytes, Permissions permissions = Default);
    // The whole file, or nullopt-like empty result with ok=false.
    static QByteArray readAll(const QString &path, bool *ok = nullptr);
    // Creates `dir` (and parents) readable only by the owner.
    static bool ensurePrivateDir(const QString &dir);
};

} // namespace tesk
