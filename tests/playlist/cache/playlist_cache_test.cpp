// The playlist cache over a private folder, a library mirror of its own and virtual
// time. Stored keys, file names and limits are the cache's documented ones.
#include "playlist/cache/playlist_cache_repository.h"
#include "catalog/library_mirror_store.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "support/full_disk_write.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Turns a coroutine into a blocking call, so a test reads from top to bottom. The task is moved
// in, since the wait takes it over, and its result is handed back.
template <typename T>
T run(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

// The address goes into img, which gives the stored library a URL with account-like path parts.
// The title is built from the id, so two channels with different ids differ in both fields.
ContentItemPtr channel(const QString &id, const QString &address = QStringLiteral("http://srv/u/p/1.ts"))
{
    auto item = std::make_shared<ChannelItem>();
    item->id = id;
    item->title = QStringLiteral("Canal ") + id;
    item->img = address;
    return item;
}

ContentItemPtr movie(const QString &id)
{
    auto item = std::make_shared<MovieItem>();
    item->id = id;
    item->title = QStringLiteral("Película ") + id;
    return item;
}

// Ids follow from the group and item numbers: libraryOf(2, 1, 3) gives ch0 with c0_0 to c0_2, ch1
// with c1_0 to c1_2 and mo0 with m0_0 to m0_2. Equal arguments give equal JSON, so a test can
// build the expected library afresh instead of keeping the saved one.
ContentLibrary libraryOf(int channelGroups, int moviesGroups, int itemsPerGroup)
{
    ContentLibrary library;
    for (int g = 0; g < channelGroups; ++g) {
        ContentGroup group{QStringLiteral("ch%1").arg(g), QStringLiteral("Grupo %1").arg(g), QString(), {}};
        for (int i = 0; i < itemsPerGroup; ++i)
            group.items << channel(QStringLiteral("c%1_%2").arg(g).arg(i));
        library.ch << group;
    }
    for (int g = 0; g < moviesGroups; ++g) {
        ContentGroup group{QStringLiteral("mo%1").arg(g), QStringLiteral("Cine %1").arg(g), QString(), {}};
        for (int i = 0; i < itemsPerGroup; ++i)
            group.items << movie(QStringLiteral("m%1_%2").arg(g).arg(i));
        library.mo << group;
    }
    return library;
}

// Reads the preference directly, past the cache, to check the stored form itself. Parsing runs
// with exceptions off: a missing or broken record gives a discarded value whose is_object() is
// false, and the test fails on its own check instead of throwing.
Json storedRecord(Preferences &preferences, const QString &id)
{
    return Json::parse(preferences.getString(QStringLiteral("playlist_v3_") + id, QString()).toStdString(), nullptr,
                       false);
}

// Keeps the object's own order, and the callers compare that order too. They expect hash before
// createdAt, which is not alphabetical, so a Json type that sorted its keys would fail them.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// PlaylistCache takes its folder and its mirror through static setters, so they are shared by the
// whole process and not held per repository. SetUp points both at this test's temporary folder and
// TearDown takes them back. Tests save through the repository, then look at the result through it,
// through the preferences, through the folder or through the mirror.
class PlaylistCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = root.path() + QStringLiteral("/playlists");
        PlaylistCache::setDirectory(folder);
        mirror = std::make_unique<LibraryMirrorStore>(root.path() + QStringLiteral("/db"));
        PlaylistCache::setMirror(mirror.get());
    }
    // Runs before the members are destroyed. The static mirror pointer must be cleared here, or it
    // would outlive the store that the fixture owns.
    void TearDown() override
    {
        PlaylistCache::setDirectory(QString());
        PlaylistCache::setMirror(nullptr);
    }
    // Sorted so that tests can compare against a fixed list. The mirror's database has a folder
    // beside this one, so its files do not show up here.
    QStringList files() const
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }
    // Lets the mirror's unawaited writes end (its jobs run in call order).
    void settleMirror() { run(mirror->hasIndex(QStringLiteral("-"), QStringLiteral("-"))); }

    // Declared first and so destroyed last, after the mirror whose database lies inside it.
    QTemporaryDir root;
    QString folder;
    ScopedPreferences preferences;
    // Time stands still until a test advances it, which lets the tests compare timestamps exactly.
    ScopedManualClock clock;
    std::unique_ptr<LibraryMirrorStore> mirror;
    // Built before SetUp names the folder and the mirror, so the cache has to look both up when it
    // is used, not when it is constructed.
    PlaylistCacheRepository cache{PlaylistCache()};
};

TEST_F(PlaylistCacheTest, FilesUseTheSanitisedKeyAndTheMetaKeyTheRawId)
{
    // The slash and the colon cannot stay in a file name, so both become underscores: a/b:c is
    // stored as a_b_c.json. The preference key keeps the id as it is, and storedRecord asks for it
    // that way.
    const QString id = QStringLiteral("a/b:c");
    const HttpProbeResult probe{200, 1234, QStringLiteral("Wed, 01 Jan 2025 10:00:00 GMT"), QStringLiteral("\"v1\"")};
    run(cache.put(id, libraryOf(2, 1, 3), QStringLiteral("h1"), probe));

    EXPECT_EQ(files(), (QStringList{"a_b_c.json", "a_b_c_preview.json"}));
    const Json record = storedRecord(preferences.store(), id);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(keysOf(record), (QStringList{"hash", "createdAt", "updatedAt", "fileBytes", "remoteProbe"}));
    EXPECT_EQ(record["hash"], "h1");
    // fileBytes is the size of the full library file alone; the preview file is not added to it.
    EXPECT_EQ(record["fileBytes"].get<qint64>(), QFileInfo(folder + QStringLiteral("/a_b_c.json")).size());
    EXPECT_EQ(record["createdAt"].get<qint64>(), clock->nowMs());
    EXPECT_EQ(record["remoteProbe"]["etag"], "\"v1\"");
    // The mask leaves the group and other read bits, and both must be off: the folder is readable
    // by its owner alone.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    const auto entry = run(cache.get(id));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library.toJson(), libraryOf(2, 1, 3).toJson());
}

TEST_F(PlaylistCacheTest, SecondSaveKeepsCreatedAtAndDropsAProbeItWasNotGiven)
{
    const QString id = QStringLiteral("p1");
    // This first save stores a probe, so that the second one has something to drop.
    run(cache.saveMetaOnly(id, QStringLiteral("h1"), HttpProbeResult{200, 10, std::nullopt, QStringLiteral("e")}));
    const qint64 created = clock->nowMs();
    clock->advance(60'000);
    // Passing no probe means the new record has none: the old probe belongs to the h1 content and
    // is not carried over, while createdAt is.
    run(cache.saveMetaOnly(id, QStringLiteral("h2"), std::nullopt));

    const Json record = storedRecord(preferences.store(), id);
    EXPECT_EQ(keysOf(record), (QStringList{"hash", "createdAt", "updatedAt", "fileBytes"}));
    EXPECT_EQ(record["createdAt"].get<qint64>(), created);
    EXPECT_EQ(record["updatedAt"].get<qint64>(), created + 60'000);
    EXPECT_EQ(record["hash"], "h2");
}

TEST_F(PlaylistCacheTest, TouchRenewsOnlyUpdatedAtAndNeedsARecord)
{
    const QString id = QStringLiteral("p1");
    // A touch must not create a record, since it has no hash to put in one.
    run(cache.refreshAfterRemoteCheck(id, HttpProbeResult{}));
    EXPECT_FALSE(preferences->contains(QStringLiteral("playlist_v3_p1"))) << "no record, nothing written";

    run(cache.saveMetaOnly(id, QStringLiteral("h1"), HttpProbeResult{200, 10, std::nullopt, QStringLiteral("e")}));
    const Json before = storedRecord(preferences.store(), id);
    clock->advance(5'000);
    // Unlike saveMetaOnly, a refresh without a probe leaves the stored probe in place.
    run(cache.refreshAfterRemoteCheck(id, std::nullopt));
    Json after = storedRecord(preferences.store(), id);
    EXPECT_EQ(after["updatedAt"].get<qint64>(), before["updatedAt"].get<qint64>() + 5'000);
    // With the old time put back, comparing the whole objects proves that no other field changed,
    // the probe included.
    after["updatedAt"] = before["updatedAt"];
    EXPECT_EQ(after, before);
}

TEST_F(PlaylistCacheTest, MetaOnlyHasAHashButNoLibrary)
{
    const QString id = QStringLiteral("p1");
    run(cache.saveMetaOnly(id, QStringLiteral("h9"), std::nullopt));
    // The record alone is not an entry: get needs a library to return, while getHash and getMeta
    // are answered from the record.
    EXPECT_FALSE(run(cache.get(id)));
    EXPECT_EQ(run(cache.getHash(id)), QStringLiteral("h9"));
    const auto meta = run(cache.getMeta(id));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->fileBytes, 0);
}

TEST_F(PlaylistCacheTest, StaleAfterFourHoursAndRefreshWindowOfThirtyMinutes)
{
    run(cache.saveMetaOnly(QStringLiteral("p1"), QStringLiteral("h"), std::nullopt));
    struct Case {
        qint64 elapsedMs;
        bool stale;
        bool withinWindow;
    };
    // Both limits belong to the later state: at exactly 30 minutes the refresh window is over, and
    // at exactly 4 hours the entry is stale. Between the two, as at 3 h 59 min, it is neither, and
    // no remote check is due.
    const Case cases[] = {
        {29 * 60'000, false, true},
        {30 * 60'000, false, false},
        {3 * 3'600'000 + 59 * 60'000, false, false},
        {4 * 3'600'000, true, false},
    };
    qint64 elapsed = 0;
    for (const Case &c : cases) {
        // The cases hold time since the save, but the clock moves by steps, so it advances by the
        // difference: 29 min, then 1 min, then 3 h 29 min, then 1 min. The rows must therefore
        // stay in rising order.
        clock->advance(c.elapsedMs - elapsed);
        elapsed = c.elapsedMs;
        const auto meta = run(cache.getMeta(QStringLiteral("p1")));
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->isStale(), c.stale) << c.elapsedMs;
        EXPECT_EQ(meta->isWithinMinRefreshWindow(), c.withinWindow) << c.elapsedMs;
        EXPECT_EQ(meta->shouldCheckRemote(), c.stale && !c.withinWindow) << c.elapsedMs;
    }
}

TEST_F(PlaylistCacheTest, PreviewKeepsTheFirstGroupsAndItems)
{
    ContentLibrary library = libraryOf(0, 200, 50);
    // A group shorter than the preview's limit of 8 items must keep its 3 and not be padded or
    // dropped.
    library.mo[1].items = library.mo[1].items.mid(0, 3);
    const ContentLibrary preview = buildPreviewLibrary(library);
    // Of 200 film groups the first 120 stay, mo0 to mo119, with up to 8 of their 50 items.
    // Channels have a limit of their own: 90 of the 100 groups below.
    ASSERT_EQ(preview.mo.size(), 120);
    EXPECT_EQ(preview.mo[0].items.size(), 8);
    EXPECT_EQ(preview.mo[1].items.size(), 3);
    EXPECT_EQ(preview.mo[119].id, QStringLiteral("mo119"));
    EXPECT_EQ(buildPreviewLibrary(libraryOf(100, 0, 1)).ch.size(), 90);
}

TEST_F(PlaylistCacheTest, ReadsTheMirrorFirstAndTheFilesWithoutIt)
{
    const QString id = QStringLiteral("lib");
    run(cache.put(id, libraryOf(3, 2, 10), QStringLiteral("hash-a"), std::nullopt));
    settleMirror();
    // Makes sure that the mirror holds the library before the files go; otherwise the reads below
    // would fail for want of a mirror and say nothing about the order of sources.
    ASSERT_TRUE(run(mirror->hasIndex(id, QStringLiteral("hash-a"))));
    // Without the files the mirror still serves.
    QFile::remove(folder + QStringLiteral("/lib.json"));
    QFile::remove(folder + QStringLiteral("/lib_preview.json"));
    ASSERT_TRUE(run(cache.get(id)));
    EXPECT_EQ(run(cache.getPreview(id))->ch.size(), 3);

    // Saving again brings the deleted files back. Waiting for the mirror's write and then deleting
    // its source leaves the files as the one place to read from.
    run(cache.put(id, libraryOf(3, 2, 10), QStringLiteral("hash-a"), std::nullopt));
    settleMirror();
    run(mirror->deleteSource(id));
    const auto fromFile = run(cache.get(id));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->library.ch.size(), 3);
    // The read from the file starts a mirror write that nobody awaits, so it has to end before the
    // index is asked for.
    settleMirror();
    EXPECT_TRUE(run(mirror->hasIndex(id, QStringLiteral("hash-a")))) << "a file read mirrors the library again";
}

TEST_F(PlaylistCacheTest, ClearAllLeavesOtherFilesAndForgetsTheMirror)
{
    run(cache.put(QStringLiteral("x"), libraryOf(1, 1, 1), QStringLiteral("hx"), std::nullopt));
    settleMirror();
    // A file the cache did not write, to show that clearAll does not simply empty the folder.
    QFile notes(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep");
    notes.close();
    EXPECT_EQ(run(cache.entriesCount()), 1);

    run(cache.clearAll());
    EXPECT_EQ(files(), QStringList{"notes.txt"});
    // The 4 bytes are the word "keep": the size counts the foreign file as well, while the entry
    // count does not.
    EXPECT_EQ(run(cache.sizeBytes()), 4);
    EXPECT_EQ(run(cache.entriesCount()), 0);
    EXPECT_FALSE(run(cache.get(QStringLiteral("x"))));
    EXPECT_FALSE(run(mirror->hasIndex(QStringLiteral("x"), QStringLiteral("hx")))) << "mirror rows carry the addresses";
}

TEST_F(PlaylistCacheTest, RemovingAPlaylistDeletesEverythingKeptForIt)
{
    const QString id = QStringLiteral("gone");
    run(cache.put(id, libraryOf(1, 1, 1), QStringLiteral("hg"), std::nullopt));
    settleMirror();
    // Written by hand, since put does not create this key: removing a playlist must also erase the
    // refresh baseline kept under its id.
    preferences->setString(QStringLiteral("tesk.refresh.baseline.gone"), QStringLiteral("{}"));
    run(cache.removePlaylist(id));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(preferences->contains(QStringLiteral("playlist_v3_gone")));
    EXPECT_FALSE(preferences->contains(QStringLiteral("tesk.refresh.baseline.gone")));
    EXPECT_FALSE(run(mirror->hasIndex(id, QStringLiteral("hg"))));
}

TEST_F(PlaylistCacheTest, UnreadableRecordsReadAsNothingAndDoNotBlockSaves)
{
    const QString id = QStringLiteral("bad");
    const QString key = QStringLiteral("playlist_v3_bad");
    // Four ways to be unreadable: no JSON at all, JSON that is not an object, a hash of the wrong
    // type, and a time of the wrong type beside a good hash. Each round overwrites the record that
    // the previous round saved.
    for (const char *stored : {"not json", "[1,2]", R"({"hash":5})", R"({"hash":"h","createdAt":"yesterday"})"}) {
        preferences->setString(key, QString::fromLatin1(stored));
        EXPECT_FALSE(run(cache.getMeta(id))) << stored;
        EXPECT_FALSE(run(cache.get(id))) << stored;
        run(cache.saveMetaOnly(id, QStringLiteral("fresh"), std::nullopt));
        EXPECT_EQ(run(cache.getHash(id)), QStringLiteral("fresh")) << stored;
    }
    // A bad fileBytes spoils the metadata as a whole, yet the hash can still be read on its own.
    preferences->setString(key, QStringLiteral(R"({"hash":"h","createdAt":1,"updatedAt":2,"fileBytes":"big"})"));
    EXPECT_FALSE(run(cache.getMeta(id)));
    EXPECT_EQ(run(cache.getHash(id)), QStringLiteral("h"));
}

TEST_F(PlaylistCacheTest, ACorruptLibraryFileReadsAsNothingAndKeepsTheRecord)
{
    const QString id = QStringLiteral("c");
    run(cache.put(id, libraryOf(1, 0, 1), QString(), std::nullopt));
    QFile file(folder + QStringLiteral("/c.json"));
    // Opening with WriteOnly truncates, so the cut-off JSON replaces the whole library. Were the
    // mirror to answer for this entry, the damaged file would not be read and get would return a
    // library.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"ch\": [ {");
    file.close();
    EXPECT_FALSE(run(cache.get(id)));
    EXPECT_TRUE(run(cache.getMeta(id)));
}

} // namespace

// A full disk keeps the library stored before and its record (the hash the next start
// trusts) as they were; a save with room then stores the new one.
TEST_F(PlaylistCacheTest, AFullDiskKeepsTheStoredLibraryAndItsRecord)
{
    const QString id = QStringLiteral("p1");
    ASSERT_TRUE(run(cache.put(id, libraryOf(1, 1, 2), QStringLiteral("h1"), std::nullopt)));
    // The mirror's write of the first library has to end here, or it could fall into the time when
    // the disk is full.
    settleMirror();
    EXPECT_TRUE(failsWholeOnAFullDiskThenLands(folder, [&] {
        // The second library is larger and has another hash, so a half-finished save would show.
        // Whenever the save reports failure, the hash must still be h1: the new record may not get
        // ahead of its library.
        const bool stored = run(cache.put(id, libraryOf(2, 2, 3), QStringLiteral("h2"), std::nullopt));
        if (!stored)
            EXPECT_EQ(run(cache.getHash(id)), std::optional<QString>(QStringLiteral("h1")));
        return stored;
    }));
    settleMirror();
    EXPECT_EQ(run(cache.getHash(id)), std::optional<QString>(QStringLiteral("h2")));
    const auto entry = run(cache.get(id));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->library.toJson(), libraryOf(2, 2, 3).toJson());
}
