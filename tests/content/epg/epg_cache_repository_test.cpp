/*
 * Checks the guide cache on a real temporary folder, and the JSON codec it writes with. A stored
 * guide has two halves, a JSON file named after the playlist id and a save time in the
 * preferences, and the tests take either half away to see what a read makes of the rest. The
 * fixture gives every cache test its own preferences, folder and hand-moved clock, so ages are
 * exact and nothing carries over. The codec tests compare exact bytes, so a change to field order,
 * escaping or the omission of unset fields shows up here.
 */
#include "content/epg/epg_cache_repository.h"

#include "content/epg/epg_library_codec.h"
#include "platform/async/clock.h"
#include "support/full_disk_write.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "support/time_units.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::kMinute;

namespace {


// Between them the two channels leave a different optional field unset, c1 the icon and c2 the
// name, and the programmes do the same with description and category. The quotes and the line
// break in the texts need escaping, so one small guide covers both concerns.
EpgLibrary sampleGuide()
{
    EpgChannelMap channels;
    channels.insert(QStringLiteral("c1"), EpgChannel{QStringLiteral("c1"), QStringLiteral("Uno \"1\""), std::nullopt});
    channels.insert(QStringLiteral("c2"), EpgChannel{QStringLiteral("c2"), std::nullopt, QStringLiteral("i.png")});
    EpgProgramMap programs;
    programs.insert(QStringLiteral("c1"), {EpgProgram{QStringLiteral("c1"), QStringLiteral("T"), QStringLiteral("D\n"),
                                                      1000, 2000, QStringLiteral("C"), std::nullopt}});
    programs.insert(QStringLiteral("c2"), {EpgProgram{QStringLiteral("c2"), QStringLiteral("U"), std::nullopt, 3000, 4000,
                                                      std::nullopt, std::nullopt}});
    return EpgLibrary(channels, programs);
}

// Members are built in the order written: the preferences and the clock stand before the cache
// exists, and the folder path is ready when the cache takes it. The nested folder is not created
// here, since filePath() just joins names, so storing has to make it.
struct CacheFixture : ::testing::Test {
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("tesk_cache/epg"));
    EpgCacheRepository cache{folder};
};

TEST_F(CacheFixture, StoresTheGuideAsJsonAndItsSaveTimeInThePreferences)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("17"), sampleGuide()));

    QFile file(folder + QStringLiteral("/17.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Unset fields are left out rather than written as null: c1 has no "icon" and c2 no "name".
    // The three raw strings join into one line without spaces.
    EXPECT_EQ(file.readAll(),
              QByteArray(R"({"channels":{"c1":{"id":"c1","name":"Uno \"1\""},"c2":{"id":"c2","icon":"i.png"}},)"
                         R"("programs":{"c1":[{"ch":"c1","title":"T","desc":"D\n","start":1000,"stop":2000,"cat":"C"}],)"
                         R"("c2":[{"ch":"c2","title":"U","start":3000,"stop":4000}]}})"));
    // The mask keeps just the two read bits for group and others, and both must be off; the
    // owner's bits are not looked at.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The clock moves only when a test advances it, so the time now is still the time of the put.
    EXPECT_EQ(preferences->getInt(QStringLiteral("epg_v1_17")), clock->nowMs());

    const auto entry = tesk::testing::waitFor(cache.get(QStringLiteral("17")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library, sampleGuide());
    EXPECT_FALSE(entry->expired());
    // With a single guide stored, the total size must equal the size of that one file.
    EXPECT_EQ(tesk::testing::waitFor(cache.sizeBytes()), file.size());
    EXPECT_EQ(cache.entriesCount(), 1);
}

TEST_F(CacheFixture, FreshForTwelveWholeHours)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("1"), sampleGuide()));
    const auto entry = tesk::testing::waitFor(cache.get(QStringLiteral("1")));
    ASSERT_TRUE(entry);
    // 12 * 60 - 1 is 719 minutes. The entry was read before the clock moved, so expired() has to
    // measure its age at the moment of the call and not when the entry was loaded.
    clock->advance(12 * 60 * kMinute - kMinute);
    EXPECT_FALSE(entry->expired()); // 11:59
    clock->advance(kMinute);
    EXPECT_TRUE(entry->expired()); // 12:00
    // A save time in the future (saved while the clock ran ahead) has no known age.
    EXPECT_TRUE(entry->expiredAt(entry->savedAtMs - 100 * 60 * kMinute));
    // One millisecond ahead is enough: there is no tolerance for small clock differences.
    EXPECT_TRUE(entry->expiredAt(entry->savedAtMs - 1));
}

// The slash and the colon each turn into an underscore, so "a/b:c" lands in one file directly in
// the folder instead of a subfolder "a". The preference key keeps the id as it is, so code that
// looks up the save time must not use the file's spelling.
TEST_F(CacheFixture, UnsafeIdCharactersBecomeUnderscoresInTheFileNameOnly)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("a/b:c"), sampleGuide()));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("a_b_c.json")});
    EXPECT_TRUE(preferences->contains(QStringLiteral("epg_v1_a/b:c")));
    EXPECT_TRUE(tesk::testing::waitFor(cache.get(QStringLiteral("a/b:c"))));
}

// Three equal entries each lose a different part: 1 its save time, 2 its file, 3 the end of its
// JSON. Each loss alone must make get() answer with no entry rather than fail.
TEST_F(CacheFixture, AnEntryNeedsItsFileItsSaveTimeAndReadableJson)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("1"), sampleGuide()));
    tesk::testing::waitFor(cache.put(QStringLiteral("2"), sampleGuide()));
    tesk::testing::waitFor(cache.put(QStringLiteral("3"), sampleGuide()));
    preferences->remove(QStringLiteral("epg_v1_1"));
    QFile::remove(folder + QStringLiteral("/2.json"));
    QFile broken(folder + QStringLiteral("/3.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text stops right after a key, as a half-written file would, so the parser runs out of
    // input where a value must follow.
    broken.write("{\"channels\":");
    broken.close();

    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("1"))));
    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("2"))));
    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("3"))));
    // Reading a broken file leaves it where it is; get() does not delete what it cannot decode.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/3.json")));
    // A record of the wrong shape reads as no guide either.
    EXPECT_FALSE(EpgLibraryCodec::decode(R"({"programs":{"a":[{"ch":"a","title":"t","start":"1","stop":2}]}})"));
    // A null "channels" and an absent "programs" still decode to a guide, whereas the string "1"
    // given as a start time above makes the whole text invalid.
    EXPECT_TRUE(EpgLibraryCodec::decode(R"({"channels":null})"));
}

TEST_F(CacheFixture, ClearAllRemovesFilesAndSaveTimes)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("1"), sampleGuide()));
    tesk::testing::waitFor(cache.put(QStringLiteral("2"), sampleGuide()));
    // A foreign key in the same preferences shows that clearing is limited to the cache's own
    // keys.
    preferences->setString(QStringLiteral("other_key"), QStringLiteral("kept"));
    EXPECT_EQ(cache.entriesCount(), 2);

    tesk::testing::waitFor(cache.clearAll());
    EXPECT_EQ(cache.entriesCount(), 0);
    // An emptied cache reports zero bytes rather than an error.
    EXPECT_EQ(tesk::testing::waitFor(cache.sizeBytes()), 0);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("1"))));
    EXPECT_EQ(preferences->getString(QStringLiteral("other_key")), QStringLiteral("kept"));
}

// Both halves of 17 must go and both halves of 18 must stay, so file and preference are checked
// separately for each id.
TEST_F(CacheFixture, RemoveDeletesOnePlaylistsFileAndSaveTimeOnly)
{
    tesk::testing::waitFor(cache.put(QStringLiteral("17"), sampleGuide()));
    tesk::testing::waitFor(cache.put(QStringLiteral("18"), sampleGuide()));

    tesk::testing::waitFor(cache.remove(QStringLiteral("17")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/17.json")));
    EXPECT_FALSE(preferences->contains(QStringLiteral("epg_v1_17")));
    EXPECT_FALSE(tesk::testing::waitFor(cache.get(QStringLiteral("17"))));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/18.json")));
    EXPECT_TRUE(preferences->contains(QStringLiteral("epg_v1_18")));
    EXPECT_TRUE(tesk::testing::waitFor(cache.get(QStringLiteral("18"))));

    // A playlist that never had a guide, or one whose file is already gone.
    tesk::testing::waitFor(cache.remove(QStringLiteral("99")));
    // Now 18 has a save time but no file. Removing it must still complete and leave nothing that
    // counts as an entry.
    QFile::remove(folder + QStringLiteral("/18.json"));
    tesk::testing::waitFor(cache.remove(QStringLiteral("18")));
    EXPECT_EQ(cache.entriesCount(), 0);
}

TEST(EpgLibraryCodec, RoundTripKeepsEverythingInOrder)
{
    const EpgLibrary guide = sampleGuide();
    const QByteArray bytes = EpgLibraryCodec::encode(guide);
    // The view points into bytes, which therefore has to stay alive during the decoding.
    const auto back = EpgLibraryCodec::decode(std::string_view(bytes.constData(), size_t(bytes.size())));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, guide);
    // The key order is compared in its own right, as the guide's channel order has to survive
    // storage.
    EXPECT_EQ(back->channels().keys(), guide.channels().keys());
    EpgProgramMap controls;
    controls.insert(QStringLiteral("x"), {EpgProgram{QStringLiteral("x"), QStringLiteral("a\u0001b\tc\\"), std::nullopt,
                                                     1, 2, std::nullopt, std::nullopt}});
    const QByteArray escaped = EpgLibraryCodec::encode(EpgLibrary(EpgChannelMap(), controls));
    EXPECT_TRUE(escaped.contains(R"("title":"a\u0001b\tc\\")")) << escaped.toStdString();
    EXPECT_EQ(EpgLibraryCodec::decode(std::string_view(escaped.constData(), size_t(escaped.size())))->programs(), controls);
    EXPECT_FALSE(EpgLibraryCodec::decode("not json"));
    // Text after the closing brace spoils the document, even though the object before it is
    // complete.
    EXPECT_FALSE(EpgLibraryCodec::decode(R"({"channels":{}} trailing)"));
}

// Each special character is placed at each of 41 positions in a title of otherwise plain letters.
// A writer that copies plain text in blocks could miss a character at a block's edge, and a single
// short sample would not show it.
TEST(EpgLibraryCodec, EscapesWhereverTheyFallInALongText)
{
    struct Special {
        QChar character;
        const char *written;
    };
    const Special specials[] = {{QLatin1Char('"'), R"(\")"},     {QLatin1Char('\\'), R"(\\)"},
                                {QChar(0x01), R"(\u0001)"},       {QChar(0x1F), R"(\u001f)"},
                                {QLatin1Char('\n'), R"(\n)"},      {QChar(0x7F), "\x7F"}};
    for (const Special &special : specials) {
        for (int at = 0; at <= 40; ++at) {
            SCOPED_TRACE(std::string(special.written) + " at " + std::to_string(at));
            // With at = 3 the title is three "a", the special character, 37 "b" and a final "é",
            // so the length stays the same while the position moves.
            const QString title = QString(at, QLatin1Char('a')) + special.character + QString(40 - at, QLatin1Char('b'))
                + QStringLiteral("\u00e9");
            EpgProgramMap programs;
            // 9007199254740993 is 2^53 + 1, which a double cannot hold; a number passing through
            // one would come out ending in 992. The start of -5 covers the sign.
            programs.insert(QStringLiteral("x"), {EpgProgram{QStringLiteral("x"), title, std::nullopt, -5,
                                                             Q_INT64_C(9007199254740993), std::nullopt, std::nullopt}});
            const QByteArray bytes = EpgLibraryCodec::encode(EpgLibrary(EpgChannelMap(), programs));
            const QByteArray expected = "\"title\":\"" + QByteArray(at, 'a') + special.written
                + QByteArray(40 - at, 'b') + "\xC3\xA9\",\"start\":-5,\"stop\":9007199254740993}";
            EXPECT_TRUE(bytes.contains(expected)) << bytes.toStdString();
        }
    }
}

// A guide of several megabytes, with texts that need escapes, that are not Latin, or
// that hold characters beyond the first 65,536.
EpgLibrary largeOddGuide()
{
    // The last symbol takes two UTF-16 units and four UTF-8 bytes, so code that splits the text in
    // the wrong place would damage it.
    const QString odd = QStringLiteral("Caf\u00e9 \"\u1d34\u1d30\" \\ \t\u0001 \u65b0\u95fb \U0001F4FA ");
    EpgChannelMap channels;
    EpgProgramMap programs;
    // 40 channels with 200 programmes each make 8,000 programmes, and the eightfold description
    // supplies most of the bytes. Programme p runs from p * 1000 to (p + 1) * 1000, so they follow
    // one another without gaps.
    for (int c = 0; c < 40; ++c) {
        const QString id = QStringLiteral("ch%1.").arg(c) + odd;
        channels.insert(id, EpgChannel{id, odd + QString::number(c), std::nullopt});
        EpgProgramList list;
        for (int p = 0; p < 200; ++p)
            list.append(EpgProgram{id, odd + QString::number(p), odd.repeated(8), p * 1000, p * 1000 + 1000, odd,
                                   std::nullopt});
        programs.insert(id, std::move(list));
    }
    return EpgLibrary(channels, programs);
}

// The file of a large guide is handed out in pieces, so it is never whole in memory;
// together they are the very text of the whole encoding, and a failed piece ends it.
TEST(EpgLibraryCodec, WritesALargeGuideInPiecesThatMakeTheSameText)
{
    const EpgLibrary guide = largeOddGuide();
    const QByteArray whole = EpgLibraryCodec::encode(guide);
    // 4 << 20 is 4,194,304 bytes. Below that size the checks on the pieces would say little, so
    // the test stops here if the guide shrinks.
    ASSERT_GT(whole.size(), 4 << 20);
    QList<QByteArray> pieces;
    // Each piece is copied because the view need not stay valid after the callback returns, while
    // the pieces are joined later.
    EXPECT_TRUE(EpgLibraryCodec::encodeTo(guide, [&pieces](QByteArrayView piece) {
        pieces.append(piece.toByteArray());
        return true;
    }));
    EXPECT_GE(pieces.size(), 4);
    qsizetype largest = 0;
    for (const QByteArray &piece : pieces)
        largest = std::max(largest, piece.size());
    EXPECT_LE(largest, whole.size() / 3);
    EXPECT_EQ(pieces.join(), whole);

    int calls = 0;
    // The first call returns true (1 < 2) and the second false (2 < 2). encodeTo must then report
    // failure and not call a third time.
    EXPECT_FALSE(EpgLibraryCodec::encodeTo(guide, [&calls](QByteArrayView) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

// The same large guide goes through the repository, so the file put together on disk is compared
// with the encoding made in memory, and then read back.
TEST_F(CacheFixture, TheStoredFileOfALargeGuideIsItsWholeEncoding)
{
    const EpgLibrary guide = largeOddGuide();
    ASSERT_TRUE(tesk::testing::waitFor(cache.put(QStringLiteral("17"), guide)));
    QFile file(folder + QStringLiteral("/17.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), EpgLibraryCodec::encode(guide));
    const auto entry = tesk::testing::waitFor(cache.get(QStringLiteral("17")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library, guide);
}

} // namespace

// A full disk keeps the guide stored before, and its save time, as they were.
TEST_F(CacheFixture, AFullDiskKeepsTheStoredGuideAndItsSaveTime)
{
    ASSERT_TRUE(tesk::testing::waitFor(cache.put(QStringLiteral("17"), sampleGuide())));
    // Taken before the clock moves on, so the old and the new save time differ by a minute and
    // cannot be confused.
    const qint64 savedAt = clock->nowMs();
    clock->advance(kMinute);
    EpgChannelMap channels;
    channels.insert(QStringLiteral("c3"), EpgChannel{QStringLiteral("c3"), QStringLiteral("Tres"), std::nullopt});
    EpgProgramMap programs;
    programs.insert(QStringLiteral("c3"), {EpgProgram{QStringLiteral("c3"), QStringLiteral("V"), std::nullopt, 5000,
                                                      6000, std::nullopt, std::nullopt}});
    const EpgLibrary newer(channels, programs);
    int attempt = 0;
    // The helper may run this more than once. In the first run the preference must still hold the
    // old time, which shows that put() does not record a new save time ahead of a successful
    // write.
    EXPECT_TRUE(tesk::testing::failsWholeOnAFullDiskThenLands(folder, [&] {
        const bool stored = tesk::testing::waitFor(cache.put(QStringLiteral("17"), newer));
        if (attempt++ == 0)
            EXPECT_EQ(preferences->getInt(QStringLiteral("epg_v1_17")), savedAt) << "the save time stays";
        return stored;
    }));
    // Once the write has landed, the save time and the guide have both moved to the new version.
    EXPECT_EQ(preferences->getInt(QStringLiteral("epg_v1_17")), clock->nowMs());
    const auto entry = tesk::testing::waitFor(cache.get(QStringLiteral("17")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library, newer);
}
