/*
 * Checks the on-disk cache that keeps a playlist's sections, manifest, raw body and body length in
 * files named after the playlist's hash. A test saves through LazySectionCache, or plants bytes
 * itself, then compares the bytes on disk and what the loaders give back. The cache calls are
 * asynchronous tasks, so nearly all of them are run to completion through wait() before anything
 * is checked. The cache folder is a static setting shared by the whole process; the fixture points
 * it at a fresh temporary folder before each test and resets it afterwards.
 */
#include "playlist/index/lazy_section_cache.h"

#include "catalog/cache/m3u_entry_codec.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "support/file_call_log.h"
#include "support/full_disk_write.h"
#include "support/left_behind_files.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

using tesk::testing::wait;

// Both are well formed: exactly 40 lowercase hex digits. The letters in kHashA matter to the
// malformed-hash test, where its uppercase form has to differ from it.
const QString kHashA = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
const QString kHashB = QStringLiteral("fedcba9876543210fedcba9876543210fedcba98");

// Leaves id, logo, subtitle and the series fields unset, so a written film carries only the keys
// n, u, g, s and x. The append test spells out the text of film(1) and film(2) by hand and has to
// change along with this.
M3UEntry film(int n)
{
    M3UEntry entry;
    entry.name = QStringLiteral("Film %1").arg(n);
    entry.url = QStringLiteral("http://host/user/pass/%1.mkv").arg(n);
    entry.group = QStringLiteral("Cine");
    entry.section = ContentSection::movies;
    entry.index = n;
    return entry;
}

class LazySectionCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The subfolder is named but not created, so a test that begins with a save also covers
        // the cache making its own folder.
        m_dir = m_root.path() + QStringLiteral("/cache");
        LazySectionCache::setDirectory(m_dir);
    }
    // The setting is static and would outlive the fixture, leaving the next user of the cache
    // pointed at a folder that m_root deletes when it is destroyed.
    void TearDown() override { LazySectionCache::setDirectory(QString()); }

    // A file that can't be opened gives "<missing>" rather than empty bytes, so a comparison can
    // tell an absent file from an empty one.
    QByteArray read(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Plants a file behind the cache's back, replacing one of the same name. It makes the folder
    // first because the cache may not have saved anything yet.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(m_dir);
        QFile file(m_dir + u'/' + name);
        // ASSERT_TRUE returns from this helper only. The test that called it is marked as failed
        // but carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Sorted by code unit, so callers can compare with a list in the same order. Subfolders are
    // not listed and have to be checked on their own.
    QStringList files() const
    {
        QStringList names = QDir(m_dir).entryList(QDir::Files);
        names.sort();
        return names;
    }
    // An empty optional means the section could not be read, while an optional holding an empty
    // list means it was read and has no entries.
    std::optional<M3UEntryList> loadMovies(const QString &hash = kHashA)
    {
        return wait(LazySectionCache::loadSection(hash, ContentSection::movies));
    }

    // Deletes the folder and everything in it when the fixture is destroyed, which happens after
    // TearDown.
    QTemporaryDir m_root;
    QString m_dir;
};

// The names are spelled out in full rather than built from shared constants, so a changed prefix,
// version or extension shows up here. Such a change would leave files already on disk unfound
// under the new name.
TEST_F(LazySectionCacheTest, FileNamesFollowTheStoredLayout)
{
    EXPECT_EQ(LazySectionCache::manifestPath(kHashA), m_dir + QStringLiteral("/tesk_manifest_v2_") + kHashA + QStringLiteral(".json"));
    EXPECT_EQ(LazySectionCache::sectionPath(kHashA, ContentSection::channels247),
              m_dir + QStringLiteral("/tesk_section_v3_") + kHashA + QStringLiteral("_channels247.json"));
    EXPECT_EQ(LazySectionCache::rawBodyPath(kHashA), m_dir + QStringLiteral("/tesk_rawm3u_") + kHashA + QStringLiteral(".m3u"));
    EXPECT_EQ(LazySectionCache::bodyCharsPath(kHashA), m_dir + QStringLiteral("/tesk_bodychars_") + kHashA + QStringLiteral(".txt"));
}

TEST_F(LazySectionCacheTest, EntriesAreWrittenWithShortKeysAndReadBack)
{
    M3UEntry bare; // no optional fields at all
    bare.name = QStringLiteral("Canal \"1\"");
    bare.url = QStringLiteral("http://h/1");
    bare.group = QStringLiteral("Noticias\\HD");
    bare.section = ContentSection::live;

    M3UEntry full;
    full.id = QStringLiteral("id9");
    full.name = QStringLiteral("Serie S01E02 — título");
    full.logo = QStringLiteral("http://h/l.png");
    full.group = QStringLiteral("Series");
    full.url = QStringLiteral("http://h/9");
    full.section = ContentSection::series;
    full.seriesTitle = QString(); // present but empty: must survive as empty, not absent
    full.season = 1;
    full.episode = 2;
    full.episodeTitle = QStringLiteral("Piloto");
    full.year = 2024;
    full.index = 7;
    full.subtitle = QStringLiteral("http://h/9.srt");

    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {bare, full}));
    // Pins the key order as well as the values. The keys n, u, g and s are written even for the
    // bare entry, and the others only when set: its unset index gives no "x", while the empty
    // series title of the second gives "st":"". The section is stored as a number, 0 for live and
    // 1 for series.
    EXPECT_EQ(read(LazySectionCache::sectionPath(kHashA, ContentSection::movies)),
              QByteArray(R"([{"n":"Canal \"1\"","u":"http://h/1","g":"Noticias\\HD","s":0},)"
                         R"({"n":"Serie S01E02 — título","u":"http://h/9","g":"Series","s":1,"i":"id9",)"
                         R"("l":"http://h/l.png","st":"","se":1,"ep":2,"et":"Piloto","y":2024,"x":7,)"
                         R"("sub":"http://h/9.srt"}])"));

    const auto loaded = loadMovies();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 2);
    const M3UEntry &a = loaded->at(0);
    EXPECT_EQ(a.name, bare.name);
    EXPECT_EQ(a.group, bare.group);
    EXPECT_TRUE(a.id.isEmpty() && a.logo.isEmpty() && a.subtitle.isEmpty());
    // These are optionals, so the test is whether a value is present at all. A season stored as 0
    // would count as present and fail here.
    EXPECT_FALSE(a.seriesTitle || a.season || a.episode || a.episodeTitle || a.year);
    // With no "x" key the index reads back as -1, the value that stands for no index.
    EXPECT_EQ(a.index, -1);
    const M3UEntry &b = loaded->at(1);
    EXPECT_EQ(b.id, full.id);
    EXPECT_EQ(b.name, full.name);
    EXPECT_EQ(b.logo, full.logo);
    // The file belongs to the movies section, yet the entry comes back as series: the section is
    // taken from the entry's own "s" and not from the file it sits in.
    EXPECT_EQ(b.section, ContentSection::series);
    ASSERT_TRUE(b.seriesTitle.has_value());
    EXPECT_TRUE(b.seriesTitle->isEmpty());
    EXPECT_EQ(b.season, 1);
    EXPECT_EQ(b.episode, 2);
    EXPECT_EQ(b.episodeTitle, QStringLiteral("Piloto"));
    EXPECT_EQ(b.year, 2024);
    EXPECT_EQ(b.index, 7);
    EXPECT_EQ(b.subtitle, full.subtitle);
}

TEST_F(LazySectionCacheTest, WrittenEntriesAreByteForByteTheSharedCodecsObjects)
{
    // Texts with everything JSON escapes, non-ASCII and a lone surrogate; every
    // combination of present and absent fields.
    const QString tricky[] = {
        QStringLiteral("plain"),
        QStringLiteral("quote \" back\\slash / slash"),
        QString::fromUtf8("tab\tnl\ncr\rbs\bff\f\x01\x1f\x7f end"),
        QStringLiteral("Ñandú — 😀 中文"),
        QString(QChar(0xD83D)) + QStringLiteral("lone"),
        QString(),
    };
    M3UEntryList entries;
    int n = 0;
    for (const QString &text : tricky) {
        // Bit 0 of the variant fills the optional fields and bit 1 then makes the series title
        // present but empty. Variant 0 has neither, 2 has only the empty title, and 3 has
        // everything with the title emptied. Six texts by four variants give 24 entries, n running
        // from 0 to 23.
        for (int variant = 0; variant < 4; ++variant, ++n) {
            M3UEntry entry;
            entry.name = text;
            entry.url = QStringLiteral("http://h/") + text;
            entry.group = text;
            // The remainder runs through the section values 0 to 4. The strict reading test shows
            // that 5 is refused.
            entry.section = ContentSection(n % 5);
            if (variant & 1) {
                entry.id = text + u'i';
                entry.logo = text;
                entry.subtitle = text + u's';
                entry.seriesTitle = text;
                entry.season = -n;
                entry.episode = n * 1000;
                entry.episodeTitle = text;
                entry.year = 1990 + n;
                // Pushes the index past 32 bits: n = 1 gives 8589934592. A reader or writer that
                // narrowed it to int would lose the value.
                entry.index = qint64(n) << 33;
            }
            if (variant & 2)
                entry.seriesTitle = QString();
            entries.push_back(entry);
        }
    }
    // Builds the reference by joining the shared codec's objects with commas and no blanks or line
    // end, which is the exact form the cache has to write.
    QByteArray expected("[");
    for (qsizetype i = 0; i < entries.size(); ++i)
        expected += (i ? "," : "") + json::dump(entryToJson(entries.at(i), true));
    expected += "]";

    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, entries));
    EXPECT_EQ(read(LazySectionCache::sectionPath(kHashA, ContentSection::movies)), expected);
    // Appending all the entries to an empty array under the other hash rewrites the kHashA file,
    // so the splicing path is held to the same bytes as a plain save.
    write(QFileInfo(LazySectionCache::sectionPath(kHashB, ContentSection::movies)).fileName(), "[]");
    wait(LazySectionCache::appendToSectionFile(kHashB, kHashA, ContentSection::movies, entries));
    EXPECT_EQ(read(LazySectionCache::sectionPath(kHashA, ContentSection::movies)), expected);
    const auto loaded = loadMovies();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), entries.size());
    // Comparing the dumped objects covers all the fields the codec writes in one go, and a text
    // that changes on its way to UTF-8 still matches if both sides end in the same bytes.
    for (qsizetype i = 0; i < entries.size(); ++i)
        EXPECT_EQ(json::dump(entryToJson(loaded->at(i), true)), json::dump(entryToJson(entries.at(i), true))) << i;
}

namespace {

// A text of up to 12 units drawn from ASCII, escapes, accented letters, emoji halves
// and whole emoji: what playlists from anywhere put into names and addresses.
QString randomText(QRandomGenerator &random)
{
    static const QString pool = QStringLiteral("aZ09 \"\\/\t\n\u0001\u001f\u007f\u00f1\u00e9\u2014\u4e2d");
    QString out;
    // Gives 0 to 12 picks. A whole emoji takes two UTF-16 units, so the finished text can be as
    // long as 24.
    const int length = int(random.bounded(13));
    for (int i = 0; i < length; ++i) {
        // The two values beyond the pool select the special cases. With 17 characters in the pool,
        // picks 0 to 16 take one of them, 17 adds a whole emoji and 18 a lone surrogate. The lone
        // one is a high half, and no pick begins with a low half, so two neighbours can't join
        // into a valid pair by accident.
        const quint32 pick = random.bounded(pool.size() + 2);
        if (pick < quint32(pool.size()))
            out += pool.at(pick);
        else if (pick == quint32(pool.size()))
            out += QStringLiteral("\U0001F600");
        else
            out += QChar(0xD800 + random.bounded(0x400)); // a lone surrogate
    }
    return out;
}

} // namespace

// The streamed writer and the simdjson reader against the shared codec, both ways,
// over random entries.
TEST_F(LazySectionCacheTest, BothEncodersAndBothDecodersAgreeOnRandomEntries)
{
    // The fixed seed gives the same entries in each run, so a failure reported at some index can
    // be reproduced. Adding or reordering draws below changes the entries that follow.
    QRandomGenerator random(20261214);
    M3UEntryList entries;
    for (int n = 0; n < 2000; ++n) {
        M3UEntry entry;
        entry.name = randomText(random);
        entry.url = randomText(random);
        entry.group = randomText(random);
        entry.section = ContentSection(random.bounded(5));
        // One draw decides which optional fields exist, one bit for each from 1 to 256, so they
        // come and go independently. A field that is present may still get an empty text.
        const quint32 present = random.generate();
        if (present & 1) entry.id = randomText(random);
        if (present & 2) entry.logo = randomText(random);
        if (present & 4) entry.subtitle = randomText(random);
        if (present & 8) entry.seriesTitle = randomText(random);
        if (present & 16) entry.season = int(random.bounded(200)) - 100;
        if (present & 32) entry.episode = int(random.bounded(5000));
        if (present & 64) entry.episodeTitle = randomText(random);
        if (present & 128) entry.year = 1900 + int(random.bounded(200));
        // An index of -1 stands for none, and the codec then leaves "x" out. That is why this
        // field gets a value in either case, while the others are simply left untouched.
        entry.index = (present & 256) ? qint64(random.bounded(1u << 30)) : -1;
        entries.push_back(entry);
    }
    QByteArray expected("[");
    for (qsizetype i = 0; i < entries.size(); ++i)
        expected += (i ? "," : "") + json::dump(entryToJson(entries.at(i), true));
    expected += "]";
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, entries));
    const QByteArray written = read(LazySectionCache::sectionPath(kHashA, ContentSection::movies));
    // Stops the test here on a mismatch, because the comparisons below parse these same bytes and
    // would only repeat the failure for up to 2000 entries.
    ASSERT_EQ(written, expected);

    // The same file is read twice: once by the cache's own reader, and once through the general
    // JSON parser and entryFromJson. The loop compares the two results with each other and then
    // with the original entry.
    const auto streamed = loadMovies();
    const auto parsed = json::parse(written);
    ASSERT_TRUE(streamed.has_value());
    ASSERT_TRUE(parsed && parsed->is_array());
    ASSERT_EQ(streamed->size(), entries.size());
    ASSERT_EQ(parsed->size(), size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const std::optional<M3UEntry> viaCodec = entryFromJson((*parsed)[size_t(i)]);
        ASSERT_TRUE(viaCodec.has_value()) << i;
        // Both readers give the same entry, and the codec writes it back unchanged.
        EXPECT_EQ(json::dump(entryToJson(streamed->at(i), true)), json::dump(entryToJson(*viaCodec, true))) << i;
        EXPECT_EQ(json::dump(entryToJson(*viaCodec, true)), json::dump(entryToJson(entries.at(i), true))) << i;
    }
}

TEST_F(LazySectionCacheTest, EmptySectionIsAnEmptyArrayNotAMissingOne)
{
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {}));
    EXPECT_EQ(read(LazySectionCache::sectionPath(kHashA, ContentSection::movies)), QByteArray("[]"));
    const auto loaded = loadMovies();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->isEmpty());
    // Radio was never saved, so it gives no value at all. This lets a caller tell a section known
    // to be empty from one that is not in the cache.
    EXPECT_FALSE(wait(LazySectionCache::loadSection(kHashA, ContentSection::radio)).has_value());
}

// The count is chosen to cross slice borders. With entry 4000 opening the second slice, 8001
// entries fill two slices and leave entry 8000 alone in a third, so a lost or repeated last piece
// would show.
TEST_F(LazySectionCacheTest, LargeSectionsAreWrittenWhollyByAWorker)
{
    M3UEntryList entries;
    for (int i = 0; i < 8001; ++i)
        entries.push_back(film(i));
    const QString path = LazySectionCache::sectionPath(kHashA, ContentSection::movies);
    // The task is kept instead of being passed straight to wait(), so that the file can be looked
    // for before this thread runs anything on the task's behalf.
    QCoro::Task<> saving = LazySectionCache::saveSection(kHashA, ContentSection::movies, entries);
    // The calling thread's event loop gets no turn: the entries' text, more than
    // one slice of it, and the file are all done by the worker.
    workerPool().waitForDone();
    // Has to come before wait(), which could let this thread finish leftover work and hide that
    // the worker had not done it all.
    EXPECT_TRUE(QFileInfo::exists(path));
    wait(std::move(saving));
    const auto loaded = loadMovies();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 8001);
    EXPECT_EQ(loaded->at(4000).name, QStringLiteral("Film 4000")); // the first of the second slice
    EXPECT_EQ(loaded->at(8000).name, QStringLiteral("Film 8000"));
    EXPECT_EQ(loaded->at(8000).index, 8000);
}

// A section is read whole or not at all: one bad entry makes the load fail instead of being
// skipped. Numbers must be written as integers, so an index of 2.0 is refused although its value
// is whole. The season 99999999999 fails because it does not fit in 32 bits, while an index may be
// that large. Null counts as absent for an optional field but is an error for a required one.
TEST_F(LazySectionCacheTest, ReadingIsStrictAboutTheEntryForm)
{
    const QByteArray ok = R"({"n":"a","u":"b","g":"c","s":2})";
    struct Case {
        const char *what;
        QByteArray text;
        int expected; // entries read, or -1 for a failed read
    } cases[] = {
        {"plain entry", "[" + ok + "]", 1},
        {"blanks around the array", " \n[" + ok + "," + ok + "]\n", 2},
        {"unknown keys are ignored", R"([{"n":"a","u":"b","g":"c","s":2,"zz":[1,{"q":2}]}])", 1},
        {"null optional fields", R"([{"n":"a","u":"b","g":"c","s":2,"i":null,"se":null,"x":null}])", 1},
        {"escaped key", R"([{"\u006e":"a","u":"b","g":"c","s":2}])", 1},
        {"missing name", R"([{"u":"b","g":"c","s":2}])", -1},
        {"missing section", R"([{"n":"a","u":"b","g":"c"}])", -1},
        {"null name", R"([{"n":null,"u":"b","g":"c","s":2}])", -1},
        {"section out of range", R"([{"n":"a","u":"b","g":"c","s":5}])", -1},
        {"negative section", R"([{"n":"a","u":"b","g":"c","s":-1}])", -1},
        {"section as text", R"([{"n":"a","u":"b","g":"c","s":"2"}])", -1},
        {"fractional index", R"([{"n":"a","u":"b","g":"c","s":2,"x":2.5}])", -1},
        {"index written as a float", R"([{"n":"a","u":"b","g":"c","s":2,"x":2.0}])", -1},
        {"season out of range", R"([{"n":"a","u":"b","g":"c","s":1,"se":99999999999}])", -1},
        {"logo as number", R"([{"n":"a","u":"b","g":"c","s":2,"l":3}])", -1},
        {"one bad entry fails all", "[" + ok + R"(,{"n":"a"}])", -1},
        {"element not an object", "[" + ok + ",3]", -1},
        {"top level object", ok, -1},
        {"cut short", "[" + ok + R"(,{"n":"a","u")", -1},
        {"closing bracket missing", "[" + ok, -1},
        {"text after the array", "[" + ok + "]x", -1},
        {"two arrays", "[][]", -1},
        {"malformed utf-8", "[{\"n\":\"\xC3\",\"u\":\"b\",\"g\":\"c\",\"s\":2}]", -1},
        {"empty file", "", -1},
    };
    for (const Case &c : cases) {
        // Each case overwrites the same file, so c.what in the failure message is what tells which
        // text was being read.
        write(QFileInfo(LazySectionCache::sectionPath(kHashA, ContentSection::movies)).fileName(), c.text);
        const auto loaded = loadMovies();
        if (c.expected < 0)
            EXPECT_FALSE(loaded.has_value()) << c.what;
        else {
            ASSERT_TRUE(loaded.has_value()) << c.what;
            EXPECT_EQ(loaded->size(), c.expected) << c.what;
        }
    }
}

// The old array's text is carried over as it stands and the new entries are added before its
// closing bracket, with a comma only if the array already held something. Blanks outside the
// brackets are dropped and those inside stay: "  [ ]" followed by a line end, plus one film, gives
// "[ " then the film then "]".
TEST_F(LazySectionCacheTest, AppendingSplicesTextUnderTheNewHash)
{
    const QByteArray first = R"({"n":"Film 1","u":"http://host/user/pass/1.mkv","g":"Cine","s":2,"x":1})";
    const QByteArray second = R"({"n":"Film 2","u":"http://host/user/pass/2.mkv","g":"Cine","s":2,"x":2})";
    const QByteArray old = R"({"n":"old","u":"u","g":"g","s":2})";
    const QString oldName = QFileInfo(LazySectionCache::sectionPath(kHashA, ContentSection::movies)).fileName();
    const QString newPath = LazySectionCache::sectionPath(kHashB, ContentSection::movies);
    struct Case {
        const char *what;
        QByteArray oldText;
        M3UEntryList added;
        QByteArray expected;
    } cases[] = {
        {"into an empty array", "[]", {film(1), film(2)}, "[" + first + "," + second + "]"},
        {"into an empty array with blanks", "  [ ]\n", {film(1)}, "[ " + first + "]"},
        {"after one entry", "[" + old + "]", {film(1), film(2)}, "[" + old + "," + first + "," + second + "]"},
        {"nothing added", "\n[" + old + "]\n", {}, "[" + old + "]"},
    };
    for (const Case &c : cases) {
        write(oldName, c.oldText);
        // Removes the result of the previous case, which could otherwise pass for this one's if
        // nothing were written.
        QFile::remove(newPath);
        EXPECT_TRUE(wait(LazySectionCache::appendToSectionFile(kHashA, kHashB, ContentSection::movies,
                                                                       c.added)))
            << c.what;
        EXPECT_EQ(read(newPath), c.expected) << c.what;
        EXPECT_EQ(read(m_dir + u'/' + oldName), c.oldText) << c.what << ": the old file stays as it was";
    }

    // An array cut short, valid JSON that is not an array, and an empty file. Each must make the
    // append return false without leaving a file under the new hash, where a reader would take it
    // for a cached section.
    for (const QByteArray &broken : {QByteArray("[{\"n\":"), QByteArray("{}"), QByteArray("")}) {
        write(oldName, broken);
        QFile::remove(newPath);
        EXPECT_FALSE(wait(
            LazySectionCache::appendToSectionFile(kHashA, kHashB, ContentSection::movies, {film(1)})));
        EXPECT_FALSE(QFile::exists(newPath));
    }
    // Here the old section file does not exist. The append reports failure rather than starting a
    // new file with just the added entries, which would pass for the whole section.
    EXPECT_FALSE(
        wait(LazySectionCache::appendToSectionFile(kHashA, kHashB, ContentSection::radio, {film(1)})));
    EXPECT_FALSE(QFile::exists(LazySectionCache::sectionPath(kHashB, ContentSection::radio)));
}

TEST_F(LazySectionCacheTest, BodyIsStoredByteExactAcrossWriteChunks)
{
    // A surrogate pair straddling the 1,048,576-character write chunk must be
    // encoded whole, not as two replacement characters.
    QString body(1048575, u'a');
    body += QStringLiteral("😀 ñ\n#EXTINF:-1,x\nhttp://h/x\n");
    wait(LazySectionCache::saveRawBody(kHashA, body));
    const auto path = wait(LazySectionCache::rawBodyFile(kHashA));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(read(*path), body.toUtf8());
    EXPECT_FALSE(wait(LazySectionCache::rawBodyFile(kHashB)).has_value());
}

// Blanks around the number are accepted, but the rest must be decimal digits throughout: "1234a"
// is not read as 1234, and "0x10" is neither 0 nor 16.
TEST_F(LazySectionCacheTest, BodyLengthIsAWholeDecimalNumber)
{
    wait(LazySectionCache::saveBodyChars(kHashA, 1234));
    EXPECT_EQ(read(LazySectionCache::bodyCharsPath(kHashA)), QByteArray("1234"));
    EXPECT_EQ(wait(LazySectionCache::loadBodyChars(kHashA)), 1234);

    const QString name = QFileInfo(LazySectionCache::bodyCharsPath(kHashB)).fileName();
    struct Case {
        QByteArray text;
        std::optional<qint64> expected;
    } cases[] = {
        {" 1234 \n", 1234}, {"1234a", std::nullopt}, {"12 34", std::nullopt}, {"", std::nullopt},
        {"0x10", std::nullopt}, {"-", std::nullopt},
    };
    for (const Case &c : cases) {
        write(name, c.text);
        EXPECT_EQ(wait(LazySectionCache::loadBodyChars(kHashB)), c.expected) << c.text.constData();
    }
    // A missing file and an unreadable number both come back as no value, so a caller can't
    // mistake either for a length of zero.
    QFile::remove(m_dir + u'/' + name);
    EXPECT_FALSE(wait(LazySectionCache::loadBodyChars(kHashB)).has_value());
}

// The save takes no hash argument: the file name comes from the manifest's "hash" field, so that
// field has to be set before saving. Loading refuses valid JSON that is not an object as well as
// text that is cut short.
TEST_F(LazySectionCacheTest, ManifestFileTakesTheManifestsOwnHash)
{
    Json manifest = {{"hash", kHashB.toStdString()}, {"total", 3}, {"counts", Json::object()},
                     {"groups", Json::object()}};
    wait(LazySectionCache::saveManifest(manifest));
    EXPECT_TRUE(QFile::exists(LazySectionCache::manifestPath(kHashB)));
    const auto loaded = wait(LazySectionCache::loadManifest(kHashB));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, manifest);

    write(QFileInfo(LazySectionCache::manifestPath(kHashA)).fileName(), "[1,2]");
    EXPECT_FALSE(wait(LazySectionCache::loadManifest(kHashA)).has_value());
    write(QFileInfo(LazySectionCache::manifestPath(kHashA)).fileName(), "{\"hash\":");
    EXPECT_FALSE(wait(LazySectionCache::loadManifest(kHashA)).has_value());
}

// Each file is renamed into place once whole; the folder is synced after, so a power cut
// keeps the new file rather than bringing back the old one or none.
TEST_F(LazySectionCacheTest, EveryFileStaysInPlaceAfterAPowerCut)
{
    struct Case {
        const char *name;
        // A std::function lets the table mix lambdas that capture nothing with the one that refers
        // to the manifest, which is declared before the table and so outlives it.
        std::function<void()> save;
        QString file;
    };
    const Json manifest = {{"hash", kHashA.toStdString()}, {"total", 1}, {"counts", Json::object()},
                           {"groups", Json::object()}};
    const Case cases[] = {
        {"body", [] { wait(LazySectionCache::saveRawBody(kHashA, QStringLiteral("#EXTM3U\n"))); },
         QStringLiteral("tesk_rawm3u_") + kHashA + QStringLiteral(".m3u")},
        {"section", [] { wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {film(1)})); },
         QStringLiteral("tesk_section_v3_") + kHashA + QStringLiteral("_movies.json")},
        {"manifest", [&manifest] { wait(LazySectionCache::saveManifest(manifest)); },
         QStringLiteral("tesk_manifest_v2_") + kHashA + QStringLiteral(".json")},
        {"body length", [] { wait(LazySectionCache::saveBodyChars(kHashA, 8)); },
         QStringLiteral("tesk_bodychars_") + kHashA + QStringLiteral(".txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case, opened before the save, so it holds the calls of that save
        // alone. The comparison is exact: an extra call, or a folder sync ahead of the rename,
        // fails as surely as a missing one.
        tesk::testing::FileCallLog log(m_dir);
        c.save();
        EXPECT_EQ(log.calls(), (QStringList{QStringLiteral("place ") + c.file, QStringLiteral("sync .")}));
    }
}

TEST_F(LazySectionCacheTest, FilesAreReadableByTheOwnerOnly)
{
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {film(1)}));
    wait(LazySectionCache::saveRawBody(kHashA, QStringLiteral("#EXTM3U\n")));
    wait(LazySectionCache::saveBodyChars(kHashA, 8));
    // Writes a section under the second hash, so the append path's file is checked too. That makes
    // five files: two sections, a body, a body length and a manifest.
    wait(LazySectionCache::appendToSectionFile(kHashA, kHashB, ContentSection::movies, {film(2)}));
    wait(LazySectionCache::saveManifest(Json{{"hash", kHashA.toStdString()}}));

    // Qt keeps these flags in hex digits, group in 0x0070 and others in 0x0007, so the mask covers
    // read, write and execute for both. An octal 077 would select different bits.
    EXPECT_EQ(QFileInfo(m_dir).permissions() & 0x0077, 0) << "folder open to group or others";
    const QFileDevice::Permissions ownerRW = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Without a fixed count the loop below would pass on an empty or half-filled folder.
    ASSERT_EQ(files().size(), 5);
    for (const QString &name : files()) {
        const auto permissions = QFileInfo(m_dir + u'/' + name).permissions();
        EXPECT_EQ(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                 | QFileDevice::WriteOther),
                  0)
            << name.toStdString();
        EXPECT_EQ(permissions & ownerRW, ownerRW) << name.toStdString();
    }
}

TEST_F(LazySectionCacheTest, MalformedHashesNameNoFile)
{
    // Covers no text, a path leading out of the folder, uppercase letters, one digit too few, one
    // too many, and a wildcard. The saves don't report the refusal; it shows only in no file
    // appearing and in the load giving no value.
    for (const QString &hash : {QString(), QStringLiteral("../../etc/x"), kHashA.toUpper(), kHashA.left(39),
                                kHashA + u'0', QStringLiteral("*")}) {
        wait(LazySectionCache::saveSection(hash, ContentSection::movies, {film(1)}));
        wait(LazySectionCache::saveRawBody(hash, QStringLiteral("x")));
        wait(LazySectionCache::saveBodyChars(hash, 1));
        wait(LazySectionCache::saveManifest(Json{{"hash", hash.toStdString()}}));
        EXPECT_FALSE(wait(LazySectionCache::loadSection(hash, ContentSection::movies)).has_value());
    }
    // The folder itself may not exist at this point, which files() also reports as an empty list.
    EXPECT_TRUE(files().isEmpty()) << files().join(u' ').toStdString();
}

TEST_F(LazySectionCacheTest, DeletingOneHashRemovesOnlyItsCacheFiles)
{
    // The names to be removed include one with an older version number, so deletion has to go by
    // the cache's prefixes and the hash and not by the current file names alone.
    const QStringList ofA = {
        QStringLiteral("tesk_manifest_v2_") + kHashA + QStringLiteral(".json"), QStringLiteral("tesk_section_v3_") + kHashA + QStringLiteral("_movies.json"),
        QStringLiteral("tesk_rawm3u_") + kHashA + QStringLiteral(".m3u"), QStringLiteral("tesk_bodychars_") + kHashA + QStringLiteral(".txt"),
        QStringLiteral("tesk_section_v1_") + kHashA + QStringLiteral("_live.json"), // an earlier format version
    };
    const QStringList kept = {
        QStringLiteral("tesk_manifest_v2_") + kHashB + QStringLiteral(".json"), QStringLiteral("tesk_rawm3u_") + kHashB + QStringLiteral(".m3u"),
        QStringLiteral("notes_") + kHashA + QStringLiteral(".txt"), // other prefix
    };
    for (const QString &name : ofA + kept)
        write(name, "x");
    // A folder whose name fits the pattern must be left alone. Since files() lists no folders, it
    // is checked separately at the end.
    QDir(m_dir).mkdir(QStringLiteral("tesk_section_v3_") + kHashA + QStringLiteral("_dir"));

    wait(LazySectionCache::deleteForHash(QString()));
    // "tesk" occurs in the names of seven of the eight planted files, so a deletion that merely
    // searched names for the given text would remove them.
    wait(LazySectionCache::deleteForHash(QStringLiteral("tesk")));
    EXPECT_EQ(files().size(), ofA.size() + kept.size()) << "a malformed hash must match nothing";

    wait(LazySectionCache::deleteForHash(kHashA));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(QFileInfo(m_dir + QStringLiteral("/tesk_section_v3_") + kHashA + QStringLiteral("_dir")).isDir());
}

// The body length is still readable after a clear, while manifest, section and raw body go. Files
// that don't carry the cache's names are left alone.
TEST_F(LazySectionCacheTest, ClearKeepsBodyLengths)
{
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {film(1)}));
    wait(LazySectionCache::saveRawBody(kHashA, QStringLiteral("#EXTM3U\n")));
    wait(LazySectionCache::saveBodyChars(kHashA, 8));
    wait(LazySectionCache::saveManifest(Json{{"hash", kHashA.toStdString()}}));
    write(QStringLiteral("unrelated.txt"), "x");

    wait(LazySectionCache::clear());
    EXPECT_EQ(files(), (QStringList{QStringLiteral("tesk_bodychars_") + kHashA + QStringLiteral(".txt"), QStringLiteral("unrelated.txt")}));
    EXPECT_EQ(wait(LazySectionCache::loadBodyChars(kHashA)), 8);
}

// Section, body and body-length files are written under "<name>.XXXXXX" and renamed;
// a process killed mid-write leaves the temporary, one more for every kill. Those no
// write has touched for an hour go as the index starts and at a clear; a write under
// way keeps its own.
TEST_F(LazySectionCacheTest, TemporariesOfKilledWritesGoAtStartAndAtClear)
{
    // Ages are counted from this clock's time: two hours for the killed writes and one minute for
    // the write under way, on either side of the one-hour limit.
    ScopedManualClock clock;
    const QDateTime now = Clock::instance().now();
    const QDateTime longAgo = now.addSecs(-2 * 3600);
    QDir().mkpath(m_dir);
    const QString inFlight = LazySectionCache::sectionPath(kHashB, ContentSection::movies) + QStringLiteral(".Wr1tes");
    ASSERT_TRUE(tesk::testing::leaveFile(inFlight, now.addSecs(-60)));
    // Old enough to go and with the same kind of ending, but not built on a cache file's name, so
    // neither cleanup may touch it.
    ASSERT_TRUE(tesk::testing::leaveFile(m_dir + QStringLiteral("/unrelated.txt.a1b2c3"), longAgo));
    // Leaves one old temporary for each of the four kinds of file. It is called once before each
    // cleanup, with a different ending, so the second round doesn't depend on what the first left
    // behind.
    const auto leaveKilledWrites = [&](const QString &tag) {
        for (const QString &path : {LazySectionCache::sectionPath(kHashA, ContentSection::live),
                                    LazySectionCache::rawBodyPath(kHashA), LazySectionCache::bodyCharsPath(kHashA),
                                    LazySectionCache::manifestPath(kHashA)})
            ASSERT_TRUE(tesk::testing::leaveFile(path + QLatin1Char('.') + tag, longAgo));
    };
    const QStringList leftAlone{QFileInfo(inFlight).fileName(), QStringLiteral("unrelated.txt.a1b2c3")};

    leaveKilledWrites(QStringLiteral("k1LLed"));
    wait(LazySectionCache::removeStaleTemporaries());
    EXPECT_EQ(files(), leftAlone);

    leaveKilledWrites(QStringLiteral("Ag41n0"));
    // A finished body-length file now sits beside its own stale temporary. The clear has to remove
    // the temporary and keep the file, so matching on the start of the name is not enough.
    wait(LazySectionCache::saveBodyChars(kHashA, 8));
    wait(LazySectionCache::clear());
    QStringList afterClear = leftAlone + QStringList{QFileInfo(LazySectionCache::bodyCharsPath(kHashA)).fileName()};
    afterClear.sort();
    EXPECT_EQ(files(), afterClear);
}


// A section file written before the list's readers cut long texts (or by any other
// hand) gives back no longer texts than a fresh parse of the list would.
TEST_F(LazySectionCacheTest, LongTextsOfAnOlderFileAreReadBackCut)
{
    M3UEntry hostile = film(1);
    // The clef character takes two UTF-16 units, at positions 2047 and 2048. A cut at exactly 2048
    // units would keep half of it, so the expected name stops one unit earlier, at 2047.
    hostile.name = QString(2'047, u'x') + QStringLiteral("\U0001D11E") + QString(100'000, u'N');
    hostile.group = QString(100'000, u'G');
    hostile.id = QString(100'000, u'i');
    hostile.seriesTitle = QString(100'000, u's');
    hostile.logo = QStringLiteral("http://logo.test/") + QString(2'200'000, u'l');
    hostile.url = QStringLiteral("http://stream.test/") + QString(40'000, u'u');
    hostile.subtitle = QStringLiteral("http://sub.test/") + QString(40'000, u'b');
    // The ordinary film after the oversized entry shows that cutting one entry's texts doesn't
    // disturb the reading of the next.
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {hostile, film(2)}));

    // This local hides the fixture's read() for the rest of the test.
    const std::optional<M3UEntryList> read = loadMovies();
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 2);
    const M3UEntry &cut = read->at(0);
    EXPECT_EQ(cut.name, QString(2'047, u'x'));
    EXPECT_EQ(cut.group, QString(2'048, u'G'));
    EXPECT_EQ(cut.id, QString(2'048, u'i'));
    EXPECT_EQ(cut.seriesTitle, std::optional<QString>(QString(2'048, u's')));
    // Addresses have larger limits than names, and the scheme and host count towards them. The
    // stream address is 19 + 40,000 units long and keeps its first 32,768.
    EXPECT_EQ(cut.logo.toString(), hostile.logo.toString().left(2'101'248));
    EXPECT_EQ(cut.url.toString(), hostile.url.toString().left(32'768));
    EXPECT_EQ(cut.subtitle.toString(), hostile.subtitle.toString().left(32'768));
    EXPECT_EQ(read->at(1).name, QStringLiteral("Film 2"));
    EXPECT_EQ(read->at(1).url.toString(), QStringLiteral("http://host/user/pass/2.mkv"));
}

// Each file of a list's index, written again on a full disk, stays as it was (a
// reader finds the earlier one whole, never an empty or cut one); written with room,
// it holds the new content.
TEST_F(LazySectionCacheTest, AFullDiskKeepsEveryFileAsItWas)
{
    const Json manifest{{"hash", kHashA.toStdString()}, {"sections", 1}};
    const Json grownManifest{{"hash", kHashA.toStdString()}, {"sections", 2}};
    wait(LazySectionCache::saveManifest(manifest));
    wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {film(1), film(2)}));
    wait(LazySectionCache::saveBodyChars(kHashA, 100));
    wait(LazySectionCache::saveRawBody(kHashA, QByteArray("#EXTM3U\n")));
    // Gives the appended-section case an earlier file under the second hash, so that there is
    // something to preserve when its write fails.
    wait(LazySectionCache::saveSection(kHashB, ContentSection::movies, {film(1)}));
    struct Case {
        const char *name;
        // Returns whether the new content is in place. The starting contents differ from what each
        // case writes, so an old file left intact gives false: a body length still at 100 is not
        // the expected 200.
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"manifest",
         [&] {
             wait(LazySectionCache::saveManifest(grownManifest));
             return wait(LazySectionCache::loadManifest(kHashA)) == std::optional<Json>(grownManifest);
         }},
        {"section",
         [&] {
             wait(LazySectionCache::saveSection(kHashA, ContentSection::movies, {film(1), film(2), film(3)}));
             const auto loaded = wait(LazySectionCache::loadSection(kHashA, ContentSection::movies));
             return loaded && loaded->size() == 3;
         }},
        {"appended section",
         [&] {
             // Runs after the section case and therefore extends whatever that one left under
             // kHashA. The result comes from the append itself, with no reading back.
             return wait(LazySectionCache::appendToSectionFile(kHashA, kHashB, ContentSection::movies, {film(4)}));
         }},
        {"body length",
         [&] {
             wait(LazySectionCache::saveBodyChars(kHashA, 200));
             return wait(LazySectionCache::loadBodyChars(kHashA)) == std::optional<qint64>(200);
         }},
        {"raw body",
         [&] {
             wait(LazySectionCache::saveRawBody(kHashA, QByteArray("#EXTM3U\n#EXTINF:-1,Film\nhttp://h/1\n")));
             // The earlier body has no "Film" in it, so finding the word means that the new body
             // has replaced it.
             return read(LazySectionCache::rawBodyPath(kHashA)).contains("Film");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same callable has to serve for the failing attempt and for the one that succeeds, so
        // each case must be repeatable and must not rely on having run only once.
        EXPECT_TRUE(tesk::testing::failsWholeOnAFullDiskThenLands(m_dir, c.write));
    }
}

} // namespace
