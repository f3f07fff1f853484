/*
 * Names a subfolder of the platform's writable app data location, without creating it.
 */
#include "platform/storage/tesk_cache_folder.h"

#include <QStandardPaths>

namespace tesk {

QString teskCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tesk_cache");
}

} // namespace tesk
