#pragma once

#include <QString>
#include <QStringList>

namespace tesk {

// What writes a killed process never finished leave in the program's folders: each
// write fills a temporary beside its file and renames it into place, so a kill midway
// leaves the temporary (a list's body runs to tens of megabytes). While another process
// may be writing there, a temporary is only known to be left behind once nothing has
// touched it for an hour (SafeFile::kStaleTemporaryMs). The process that holds the
// profile's lock (ProfileClaim) knows better: no other process writes there, so at its
// start, before it writes anything itself, every temporary there was left behind.
class ProfileTemporaries {
public:
    // The folders of the profile whose configuration folder is `configurationFolder`:
    // that folder and the program's data and cache folders.
    static QStringList foldersOf(const QString &configurationFolder);
    // Removes every temporary in `folders` and their subfolders; how many went. Only
    // for the holder of the profile's lock, before its first write. Never throws.
    static int removeLeftBehind(const QStringList &folders);
};

} // namespace tesk
