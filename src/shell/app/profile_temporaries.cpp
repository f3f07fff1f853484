/*
 * Names the folders a profile writes in and sweeps them for temporaries of unfinished writes,
 * logging the count only when something went.
 */
#include "shell/app/profile_temporaries.h"

#include "platform/debug/debug_log.h"
#include "platform/storage/safe_file.h"

#include <QStandardPaths>

namespace tesk {

QStringList ProfileTemporaries::foldersOf(const QString &configurationFolder)
{
    return {configurationFolder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

int ProfileTemporaries::removeLeftBehind(const QStringList &folders)
{
    int removed = 0;
    // writableLocation() returns an empty string when it can determine no location, so an empty
    // entry must not reach the sweep.
    for (const QString &folder : folders)
        if (!folder.isEmpty())
            removed += SafeFile::removeAllTemporaries(folder);
    if (removed > 0)
        DebugLog::line(QStringLiteral("[Profile]"),
                       QStringLiteral("removed %1 temporaries of writes that never finished").arg(removed));
    return removed;
}

} // namespace tesk
