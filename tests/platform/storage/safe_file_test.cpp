#include "platform/storage/safe_file.h"
#include "support/file_call_log.h"
#include "support/full_disk_write.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

// A small write only fills the file's buffer; the disk says it is full when the buffer
// goes out, or (on some file systems) only when the file is synced. Either way the old
// file stays whole, the caller hears that the write failed and why, and a write with
// room again lands whole.
TEST(SafeFileOnAFullDisk, TheOldFileStaysByteForByteAndTheCallerHearsWhy)
{
    struct Case {
        const char *name;
        FullDisk::Fails fails;
        std::function<bool(const QString &, const QByteArray &, SafeFile::Failure *)> write;
    };
    const Case cases[] = {
        {"atomically, full at the flush", FullDisk::Fails::Writes,
         [](const QString &path, const QByteArray &bytes, SafeFile::Failure *why) {
             return SafeFile::writeAtomically(path, bytes, SafeFile::Default, why);
         }},
        {"atomically owner-only, full at the flush", FullDisk::Fails::Writes,
         [](const QString &path, const QByteArray &bytes, SafeFile::Failure *why) {
             return SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly, why);
         }},
        {"atomically, full at the sync", FullDisk::Fails::Syncs,
         [](const QString &path, const QByteArray &bytes, SafeFile::Failure *why) {
             return SafeFile::writeAtomically(path, bytes, SafeFile::OwnerOnly, why);
         }},
        {"atomically in pieces, full at the flush", FullDisk::Fails::Writes,
         [](const QString &path, const QByteArray &bytes, SafeFile::Failure *why) {
             const auto halves = [&bytes](const SafeFile::PieceWriter &write) {
                 return write(bytes.first(bytes.size() / 2)) && write(bytes.sliced(bytes.size() / 2));
             };
             return SafeFile::writeAtomically(path, halves, SafeFile::OwnerOnly, why);
         }},
        {"replaceable, full at the flush", FullDisk::Fails::Writes,
         [](const QString &path, const QByteArray &bytes, SafeFile::Failure *why) {
             return SafeFile::writeReplaceable(path, bytes, SafeFile::OwnerOnly, why);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        const QByteArray old = "{\"pin\":\"record\",\"my_list\":[\"a\",\"b\"]}";
        ASSERT_TRUE(SafeFile::writeAtomically(path, old));

        int attempt = 0;
        SafeFile::Failure failureOnFullDisk = SafeFile::Failure::None;
        const QByteArray next = "{\"pin\":\"record\",\"my_list\":[\"a\",\"b\",\"c\"]}";
        EXPECT_TRUE(failsWholeOnAFullDiskThenLands(
                dir.path(),
                [&] {
                    SafeFile::Failure failure = SafeFile::Failure::None;
                    const bool written = c.write(path, next, &failure);
                    if (attempt++ == 0)
                        failureOnFullDisk = failure;
                    else
                        EXPECT_EQ(failure, SafeFile::Failure::None);
                    return written;
                },
                c.fails));
        EXPECT_EQ(failureOnFullDisk, SafeFile::Failure::DiskFull);
        EXPECT_EQ(fileBytes(path), next);
    }
}

// A file written in pieces is the pieces in order; one whose maker gives up halfway
// leaves the file as it was, and no temporary beside it.
TEST(SafeFileInPieces, LandsWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guide.json"));
    const QByteArray pieces[] = {"{\"channels\":", "{\"c1\":{\"id\":\"c1\"}}", ",\"programs\":{}}"};
    const auto all = [&pieces](const SafeFile::PieceWriter &write) {
        for (const QByteArray &piece : pieces) {
            if (!write(piece))
                return false;
        }
        return true;
    };
    ASSERT_TRUE(SafeFile::writeAtomically(path, all, SafeFile::OwnerOnly));
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"channels":{"c1":{"id":"c1"}},"programs":{}})"));

    const auto halfway = [](const SafeFile::PieceWriter &write) { return write("{\"channels\":") && false; };
    SafeFile::Failure failure = SafeFile::Failure::None;
    EXPECT_FALSE(SafeFile::writeAtomically(path, halfway, SafeFile::OwnerOnly, &failure));
    EXPECT_EQ(failure, SafeFile::Failure::Other);
    EXPECT_EQ(fileBytes(path), QByteArray(R"({"channels":{"c1":{"id":"c1"}},"programs":{}})"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("guide.json")});
}

TEST(SafeFileOnAFullDisk, AWriteThatFailsForAnotherReasonIsNotCalledAFullDisk)
{
    QTemporaryDir dir;
    // A plain file where the folder should be.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SafeFile::Failure failure = SafeFile::Failure::None;
    EXPECT_FALSE(SafeFile::writeAtomically(dir.filePath(QStringLiteral("blocker/a.json")), "{}", SafeFile::Default,
                                           &failure));
    EXPECT_EQ(failure, SafeFile::Failure::Other);
}

// A file's name lives in its folder: until the folder reaches the device, a power cut can
// bring back the old file, or no file at all for a new one (and a new folder's name lives
// in its parent). So a write that must last syncs the folder once the file is in place,
// and the parents of the folders it made.
TEST(SafeFileAfterAPowerCut, TheFolderIsSyncedOnceTheFileIsInPlace)
{
    struct Case {
        const char *name;
        QString file;
        bool replacesAFile;
        QStringList calls;
    };
    const Case cases[] = {
        {"a file replaced", QStringLiteral("preferences.json"), true,
         {QStringLiteral("place preferences.json"), QStringLiteral("sync .")}},
        {"a new file", QStringLiteral("preferences.json"), false,
         {QStringLiteral("place preferences.json"), QStringLiteral("sync .")}},
        {"a new file in folders made for it", QStringLiteral("config/tesk/preferences.json"), false,
         {QStringLiteral("place config/tesk/preferences.json"), QStringLiteral("sync config/tesk"),
          QStringLiteral("sync config"), QStringLiteral("sync .")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(c.file);
        if (c.replacesAFile) {
            ASSERT_TRUE(SafeFile::writeAtomically(path, "{}"));
        }
        FileCallLog log(dir.path());
        ASSERT_TRUE(SafeFile::writeAtomically(path, "{\"app_language\":\"fr\"}", SafeFile::OwnerOnly));
        // From the moment the file has its name on (a nameless file may first be
        // linked under a temporary name).
        const QStringList calls = log.calls();
        const qsizetype placed = calls.lastIndexOf(QStringLiteral("place ") + c.file);
        EXPECT_EQ(placed < 0 ? calls : calls.mid(placed), c.calls) << calls.join(u", ").toStdString();
    }
}
