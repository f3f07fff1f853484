#include "shell/ui/image_disk_store.h"

#include "platform/async/clock.h"
#include "support/full_disk_write.h"
#include "support/left_behind_files.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

QCoro::Task<std::optional<QByteArray>> noDownload(QString)
{
    co_return std::nullopt;
}

} // namespace

// Pictures are written under "<sha>.img.XXXXXX.part" and renamed, and the store lists,
// trims and clears only "*.img": a process killed mid-write left its temporary for
// good, one more for every kill. Those no write has touched for an hour go at the
// store's first use in the process and at a clear; a write under way keeps its own.
TEST(TeskImageDiskStore, TemporariesOfKilledWritesGoAtFirstUseAndAtClear)
{
    ScopedManualClock clock;
    QTemporaryDir folder;
    const QDateTime now = Clock::instance().now();
    const QString picture = ImageDiskStore::fileNameFor(QStringLiteral("http://img.test/a.png"));
    const QString inFlight = picture + QStringLiteral(".Wr1tes.part");
    ASSERT_TRUE(leaveFile(folder.filePath(inFlight), now.addSecs(-60)));
    ASSERT_TRUE(leaveFile(folder.filePath(picture + QStringLiteral(".k1LLed.part")), now.addSecs(-2 * 3600)));
    ASSERT_TRUE(leaveFile(folder.filePath(QStringLiteral("notes.txt.a1b2c3.part")), now.addSecs(-2 * 3600)));
    const QStringList leftAlone{inFlight, QStringLiteral("notes.txt.a1b2c3.part")};

    ImageDiskStore store({"tesk_posters_v1", 10, 2'592'000}, folder.path(), &noDownload);
    EXPECT_FALSE(wait(store.read(QStringLiteral("http://img.test/b.png"))));
    EXPECT_EQ(fileNamesIn(folder.path()), leftAlone);

    ASSERT_TRUE(leaveFile(folder.filePath(picture + QStringLiteral(".Ag41n0.part")), now.addSecs(-2 * 3600)));
    ASSERT_TRUE(wait(store.write(QStringLiteral("http://img.test/c.png"), QByteArray("picture"))));
    EXPECT_EQ(store.fileCount(), 1);
    wait(store.clear());
    EXPECT_EQ(store.fileCount(), 0);
    EXPECT_EQ(fileNamesIn(folder.path()), leftAlone);
}

// A picture that cannot be written whole for a full disk leaves the stored one as it was.
TEST(TeskImageDiskStore, AFullDiskKeepsTheStoredPictureAndSaysItFailed)
{
    QTemporaryDir folder;
    ImageDiskStore store({"tesk_posters_v1", 10, 2'592'000}, folder.path(), &noDownload);
    const QString address = QStringLiteral("http://img.test/poster.png");
    ASSERT_TRUE(wait(store.write(address, QByteArray("the first picture"))));
    EXPECT_TRUE(failsWholeOnAFullDiskThenLands(folder.path(), [&] {
        return wait(store.write(address, QByteArray("a second, larger picture")));
    }));
    EXPECT_EQ(wait(store.read(address)), std::optional<QByteArray>(QByteArray("a second, larger picture")));
}
