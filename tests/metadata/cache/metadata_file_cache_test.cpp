/*
 * Stores one metadata record, replaces it with a richer one under the same content id while the
 * disk is full and then again with room, and checks that a read gives the richer one.
 */
#include "metadata/cache/metadata_file_cache.h"

#include "support/full_disk_write.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

// A full disk keeps the record stored before, whole, and says the write failed.
TEST(MetadataFileCache, AFullDiskKeepsTheStoredRecordAndSaysItFailed)
{
    QTemporaryDir dir;
    const MetadataFileCache cache(dir.filePath(QStringLiteral("tesk_tmdb_cache")));
    VisualMetadata record;
    record.contentId = QStringLiteral("casablanca_1942");
    record.title = QStringLiteral("Casablanca");
    record.fetchedAt = QDateTime::currentDateTime();
    ASSERT_TRUE(tesk::testing::waitFor(cache.write(record)));
    VisualMetadata richer = record;
    richer.title = QStringLiteral("Casablanca (1942)");
    // The write is passed as a lambda because it is run more than once; it has to report failure
    // through its result.
    EXPECT_TRUE(tesk::testing::failsWholeOnAFullDiskThenLands(cache.folder(), [&] {
        return tesk::testing::waitFor(cache.write(richer));
    }));
    const std::optional<VisualMetadata> stored = tesk::testing::waitFor(cache.read(record.contentId));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, richer.title);
}
