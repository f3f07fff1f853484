/*
 * Places the private cache inside the application data location that Qt reports.
 */
#include "platform/storage/cache_folder.h"

#include <QStandardPaths>

namespace tesk {

QString privateCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/tesk_cache");
}

} // namespace tesk
