/*
 * Tests how recordings get their file names, how paths are handed out without collisions, how the
 * folder is listed, and which files may be played back from it. The name tests call static
 * functions only. The folder tests give each case a fresh service over a temporary parent folder
 * and run its asynchronous calls to their end with waitFor. Where the time is part of the expected
 * name, a manual clock sets it.
 */
#include "playback/engine/recording_storage_service.h"

#include "platform/async/clock.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tesk;

TEST(RecordingFileNames, TitlesAreCleanedForTheFileSystem)
{
    struct Case {
        QString title;
        QString cleaned;
    };
    const QString fortyOne = QString(41, QLatin1Char('a'));
    // The rows fix the order of the steps: trim the ends, drop characters that are not allowed,
    // then turn each run of blanks into one "_". So "El Niño – Capítulo" loses its dash first and
    // the two blanks left become one "_", while "!!! ¿?" keeps its inner blank. Names are cut to
    // 40 characters, with 40 and 41 as the edge, and an empty result becomes "tesk".
    const Case cases[] = {
        {QStringLiteral("  Matrix  Reloaded:!  "), QStringLiteral("Matrix_Reloaded")},
        {QStringLiteral("El Niño – Capítulo 2/3"), QStringLiteral("El_Niño_Capítulo_23")},
        {QStringLiteral("ÁÉÍÓÚÑÜ áéíóúñü"), QStringLiteral("ÁÉÍÓÚÑÜ_áéíóúñü")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etcpasswd")},
        {QStringLiteral("a\tb\n\nc"), QStringLiteral("a_b_c")},
        {QStringLiteral("Ça va? Ökonomie"), QStringLiteral("a_va_konomie")},
        {QStringLiteral("!!! ¿?"), QStringLiteral("_")}, // only the blank between the symbols is left
        {QStringLiteral("!!!¿?"), QStringLiteral("tesk")},
        {QString(), QStringLiteral("tesk")},
        {QString(40, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
        {fortyOne, QString(40, QLatin1Char('a'))},
        {QString(50, QLatin1Char('b')), QString(40, QLatin1Char('b'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(RecordingStorageService::sanitizeTitleForFile(c.title), c.cleaned);
    }
}

TEST(RecordingFileNames, KindCleanedTitleAndLocalTimeWithHyphens)
{
    // The 456 ms do not show up in the name, so two recordings within one second get the same base
    // name.
    const QDateTime at(QDate(2024, 3, 5), QTime(21, 7, 33, 456));
    EXPECT_EQ(RecordingStorageService::fileNameFor(false, QStringLiteral("Mi  película:!"), at),
        QStringLiteral("vod_Mi_película_2024-03-05T21-07-33.ts"));
    EXPECT_EQ(RecordingStorageService::fileNameFor(true, QStringLiteral("La 1 HD"), at),
        QStringLiteral("live_La_1_HD_2024-03-05T21-07-33.ts"));
}

namespace {
struct RecordingFolderTest : ::testing::Test {
    QTemporaryDir parent;
    // Declared after `parent`, whose path its initialiser reads; members are set up in this order.
    RecordingStorageService storage{parent.path()};
    QString folder() const { return QDir(parent.path()).filePath(QStringLiteral("TESK_Recordings")); }
};

// Returns void because ASSERT_TRUE needs that. A failure here ends only this helper, not the
// calling test.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ts");
}
} // namespace

TEST_F(RecordingFolderTest, PathsAreTakenAtTheCallAndNeverRepeat)
{
    ScopedManualClock clock;
    // The clock takes UTC while names show local time; starting from a local time makes the
    // expected name the same in any time zone.
    clock->setWallTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33), Qt::LocalTime).toUTC());
    const QString first = tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("Mi película")));
    EXPECT_TRUE(QFileInfo(folder()).isDir()); // made when first needed
    EXPECT_EQ(first, QDir(folder()).filePath(QStringLiteral("vod_Mi_película_2024-03-05T21-07-33.ts")));

    // Same title in the same second: the first file must not be truncated by the
    // second, whether or not the engine has created it yet.
    const QString second = tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("Mi película")));
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("vod_Mi_película_2024-03-05T21-07-33_2.ts"));
    // Here "_2" has been handed out but is not on disk, and "_3" is on disk but was never handed
    // out. The next path must skip both, which gives "_4".
    touch(QDir(folder()).filePath(QStringLiteral("vod_Mi_película_2024-03-05T21-07-33_3.ts")));
    const QString fourth = tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("Mi película")));
    EXPECT_EQ(QFileInfo(fourth).fileName(), QStringLiteral("vod_Mi_película_2024-03-05T21-07-33_4.ts"));

    clock->advance(1'000);
    const QString later = tesk::testing::waitFor(storage.createRecordingPath(true, QStringLiteral("Mi película")));
    EXPECT_EQ(QFileInfo(later).fileName(), QStringLiteral("live_Mi_película_2024-03-05T21-07-34.ts"));

    // Handed-out paths are not kept for ever: seconds later (the clock set back to the
    // first second) only the files on disk count.
    clock->advance(10'000);
    clock->setWallTime(QDateTime(QDate(2024, 3, 5), QTime(21, 7, 33), Qt::LocalTime).toUTC());
    // Only the "_3" file was ever written, so once the handed-out paths are forgotten the plain
    // name is free again.
    const QString again = tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("Mi película")));
    EXPECT_EQ(QFileInfo(again).fileName(), QStringLiteral("vod_Mi_película_2024-03-05T21-07-33.ts"));
}

TEST_F(RecordingFolderTest, ListsEveryEntryDirectlyInsideByPathDescending)
{
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub/deeper")));
    touch(folder() + QStringLiteral("/vod_a_2024-01-01T10-00-00.ts"));
    touch(folder() + QStringLiteral("/live_b_2024-01-02T10-00-00.ts"));
    touch(folder() + QStringLiteral("/notes.txt"));
    touch(folder() + QStringLiteral("/sub/vod_hidden.ts"));
    const QStringList listed = tesk::testing::waitFor(storage.listRecordings());
    // Descending by path means vod_, sub, notes, live_. The subfolder is an entry itself, but the
    // file inside it is not, and nothing is filtered by suffix.
    const QStringList expected{folder() + QStringLiteral("/vod_a_2024-01-01T10-00-00.ts"),
        folder() + QStringLiteral("/sub"), folder() + QStringLiteral("/notes.txt"),
        folder() + QStringLiteral("/live_b_2024-01-02T10-00-00.ts")};
    EXPECT_EQ(listed, expected);
}

TEST_F(RecordingFolderTest, AFolderThatCannotBeMadeFailsTowardsTheCaller)
{
    touch(folder()); // a file where the folder should be
    // The error travels through the task and is thrown where the result is awaited, for creating
    // and for listing alike.
    EXPECT_THROW(tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("x"))), std::runtime_error);
    EXPECT_THROW(tesk::testing::waitFor(storage.listRecordings()), std::runtime_error);
}

TEST_F(RecordingFolderTest, OnlyFilesOfTheFolderBecomePlayableLocalSources)
{
    const QString path = tesk::testing::waitFor(storage.createRecordingPath(false, QStringLiteral("Peli")));
    touch(path);
    const auto source = storage.sourceForRecording(path, QStringLiteral("Peli"));
    ASSERT_TRUE(source.has_value());
    EXPECT_TRUE(source->isValid());
    EXPECT_TRUE(source->url.startsWith(QStringLiteral("file:///")));
    EXPECT_FALSE(source->isLive || source->isRadio);
    EXPECT_TRUE(source->headers.isEmpty());

    QTemporaryDir elsewhere;
    touch(elsewhere.filePath(QStringLiteral("secret.ts")));
    touch(QDir(parent.path()).filePath(QStringLiteral("beside.ts")));
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    touch(folder() + QStringLiteral("/sub/inner.ts"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("secret.ts")), folder() + QStringLiteral("/link.ts")));
    // Apart from missing.ts these paths exist, so absence does not explain the refusals.
    // "/../beside.ts" begins with the folder's own path, so comparing prefixes would let it in,
    // and link.ts lies directly inside, so only its resolved target gives it away.
    const QString refused[] = {
        elsewhere.filePath(QStringLiteral("secret.ts")),
        folder() + QStringLiteral("/../beside.ts"),
        folder() + QStringLiteral("/sub/inner.ts"),
        folder() + QStringLiteral("/link.ts"), // a link out of the folder
        folder() + QStringLiteral("/missing.ts"),
        folder(),
        QStringLiteral("/etc/passwd"),
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(storage.sourceForRecording(path, QStringLiteral("x")).has_value());
    }
}
