#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "platform/storage/cache_folder.h"
#include "playlist/index/lazy_section_cache.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace tesk;

// The playlist index files and both catalogue databases hold stream addresses with
// panel credentials: they live in the per-user application folders, never in the
// documents folder.
TEST(TeskCacheFolder, PlaylistDataLivesInThePerUserApplicationFolders)
{
    LazySectionCache::setDirectory(QString());
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(cache.isEmpty());
    ASSERT_FALSE(data.isEmpty());

    EXPECT_EQ(LazySectionCache::directory(), cache);
    EXPECT_EQ(privateCacheFolder(), data + QStringLiteral("/tesk_cache"));
    EXPECT_EQ(CatalogEntryStore::instance().databasePath(), data + QStringLiteral("/tesk_cache/tesk_catalog_sql_v7.db"));
    EXPECT_EQ(LibraryMirrorStore::instance().databasePath(), data + QStringLiteral("/tesk_cache/tesk_catalog_v1.db"));
    for (const QString &path : {LazySectionCache::directory(), privateCacheFolder()})
        EXPECT_FALSE(path.startsWith(documents + u'/')) << path.toStdString();
}
