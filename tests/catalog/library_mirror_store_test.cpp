/*
 * Exercises a SQLite mirror of content libraries, kept per source id together with a content hash.
 * Tests write a library with indexLibrary, ask hasIndex whether that source and hash are present,
 * and read it back through buildFull or the capped buildPreview. Each call is a coroutine task
 * that is waited for before the next, so the steps run in the written order. Direct SQL through
 * the store's worker checks the rows themselves, or damages one on purpose.
 */
#include "catalog/library_mirror_store.h"
#include "support/wait.h"

#include <SQLiteCpp/Statement.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Forty lower-case hex characters is a form that deleteForHash accepts. The deletion test builds
// its refused texts from this value by changing the case or cutting one character.
const QString kDatabaseHashA = QString(40, QLatin1Char('a'));
const QString kDatabaseHashB = QString(40, QLatin1Char('b'));

// The task is moved on because a QCoro task cannot be copied. T may be void, as for the
// indexLibrary calls, since returning a void expression is allowed in a template.
template <typename T>
T waitForDatabase(QCoro::Task<T> task)
{
    return tesk::testing::waitFor(std::move(task));
}

ContentItemPtr movie(const QString &id)
{
    auto item = std::make_shared<MovieItem>();
    item->id = id;
    item->title = QStringLiteral("Film ") + id;
    item->year = QStringLiteral("2001");
    // The attributes give the round trip a nested value to carry, not just plain fields.
    auto attrs = std::make_shared<ContentAttributes>();
    attrs->insert(QStringLiteral("stream-url"), QStringLiteral("http://h/") + id);
    item->attrs = attrs;
    return item;
}

ContentItemPtr channel(const QString &id)
{
    auto item = std::make_shared<ChannelItem>();
    item->id = id;
    item->title = QStringLiteral("Channel ") + id;
    item->sub = QStringLiteral("1");
    return item;
}

// Item ids are the group id plus a running index: group "m1" with two items holds "m1_0" and
// "m1_1". Tests rely on this form to build a duplicate and to pick one row in SQL. The function
// pointer chooses the kind of item, and a count of 0 gives a group without items.
ContentGroup group(const QString &id, int itemCount, ContentItemPtr (*make)(const QString &) = movie,
                   const QString &sub = QString())
{
    ContentGroup g;
    g.id = id;
    g.title = QStringLiteral("Group ") + id;
    g.sub = sub;
    for (int i = 0; i < itemCount; ++i)
        g.items.append(make(id + QStringLiteral("_%1").arg(i)));
    return g;
}

// Libraries are compared whole, as JSON text. "none" can never equal a dumped library, so a
// missing result fails the comparison without being dereferenced.
std::string dumped(const std::optional<ContentLibrary> &library)
{
    return library ? library->toJson().dump() : std::string("none");
}

class CatalogDatabaseTest : public ::testing::Test {
protected:
    // Returns the first column of each row as text, which is why counts are compared with strings
    // such as "1".
    QStringList column(const std::string &sql)
    {
        // The statement text is captured by value so that the job owns its copy. The values are
        // copied into QStrings because SQLite's text pointer is only good until the next step.
        return waitForDatabase(database->worker().run([sql](SQLite::Database &db) {
            QStringList values;
            SQLite::Statement query(db, sql);
            while (query.executeStep())
                values.append(QString::fromUtf8(query.getColumn(0).getText()));
            return values;
        }));
    }

    // Declared before the store, so it is created first and destroyed last: the store is gone
    // before its directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<LibraryMirrorStore> database = std::make_unique<LibraryMirrorStore>(dir.path());
};

} // namespace

TEST_F(CatalogDatabaseTest, CreatesTheFileAtVersionOneWithTheExactIndexes)
{
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
    EXPECT_EQ(database->databasePath(), dir.filePath(QStringLiteral("tesk_catalog_v1.db")));
    EXPECT_EQ(column("PRAGMA user_version"), QStringList{QStringLiteral("1")});
    // Indexes that SQLite makes itself for primary keys and unique constraints have no SQL text,
    // so the filter leaves only the declared ones. Ordering by rowid lists them as they were
    // created.
    EXPECT_EQ(column("SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid"),
              (QStringList{
                  QStringLiteral("CREATE INDEX idx_groups_source_kind ON catalog_groups(source_id, kind, sort_order)"),
                  QStringLiteral("CREATE INDEX idx_items_source_group ON catalog_items(source_id, group_id, sort_order)"),
              }));
}

TEST_F(CatalogDatabaseTest, MirrorsALibraryAndRebuildsItWhole)
{
    ContentLibrary library;
    library.ch = {group(QStringLiteral("c1"), 2, channel, QStringLiteral("sub")), group(QStringLiteral("c2"), 1, channel)};
    // The group without items checks that groups are stored in their own right and not derived
    // from item rows.
    library.mo = {group(QStringLiteral("m1"), 3), group(QStringLiteral("m2"), 0), group(QStringLiteral("m3"), 1)};
    auto radio = std::make_shared<RadioItem>();
    radio->id = QStringLiteral("r");
    radio->title = QStringLiteral("R");
    radio->station = QStringLiteral("FM");
    ContentGroup radios = group(QStringLiteral("r1"), 0);
    radios.items.append(radio);
    library.ra = {radios};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));

    EXPECT_TRUE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
    // Source and hash must both match: a known source with another hash, or a known hash under
    // another source, counts as not indexed.
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashB)));
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p2"), kDatabaseHashA)));
    // sort_order runs on across the lists and does not restart for each kind: channels take 0 and
    // 1, movies 2 to 4, radio 5.
    EXPECT_EQ(column("SELECT kind || ':' || group_id || ':' || sort_order FROM catalog_groups ORDER BY sort_order"),
              (QStringList{QStringLiteral("ch:c1:0"), QStringLiteral("ch:c2:1"), QStringLiteral("mo:m1:2"),
                           QStringLiteral("mo:m2:3"), QStringLiteral("mo:m3:4"), QStringLiteral("ra:r1:5")}));

    const std::optional<ContentLibrary> full = waitForDatabase(database->buildFull(QStringLiteral("p1")));
    EXPECT_EQ(dumped(full), library.toJson().dump());
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->ch[1].sub, QString());
    // The item comes back as its own kind, so the stored payload must carry the type.
    EXPECT_EQ(full->ra[0].items[0]->kind(), ContentKind::radio);

    // A source never mirrored rebuilds as an empty library, not as none.
    EXPECT_EQ(dumped(waitForDatabase(database->buildFull(QStringLiteral("never")))), ContentLibrary{}.toJson().dump());
}

TEST_F(CatalogDatabaseTest, MirroringAgainReplacesTheSourcesRows)
{
    ContentLibrary first;
    first.mo = {group(QStringLiteral("m1"), 3), group(QStringLiteral("m2"), 2)};
    ContentLibrary other;
    other.ch = {group(QStringLiteral("c"), 1, channel)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), first, kDatabaseHashA));
    waitForDatabase(database->indexLibrary(QStringLiteral("p2"), other, kDatabaseHashA));

    // The second library shares no kind or group with the first, so any row left over from the
    // first would show up in the rebuild.
    ContentLibrary second;
    second.se = {group(QStringLiteral("s1"), 1)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), second, kDatabaseHashB));

    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
    EXPECT_TRUE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashB)));
    EXPECT_EQ(dumped(waitForDatabase(database->buildFull(QStringLiteral("p1")))), second.toJson().dump());
    // Replacing p1 must leave the rows of p2 alone.
    EXPECT_EQ(dumped(waitForDatabase(database->buildFull(QStringLiteral("p2")))), other.toJson().dump());
    // Counts the rows directly: the five earlier items are gone from the table, not just skipped
    // when reading.
    EXPECT_EQ(column("SELECT count(*) FROM catalog_items WHERE source_id = 'p1'"), QStringList{QStringLiteral("1")});
}

TEST_F(CatalogDatabaseTest, ARepeatedIdRollsBackAndKeepsTheEarlierMirror)
{
    ContentLibrary earlier;
    earlier.mo = {group(QStringLiteral("m1"), 2)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), earlier, kDatabaseHashA));

    ContentLibrary repeatedGroup;
    repeatedGroup.ch = {group(QStringLiteral("c"), 1, channel), group(QStringLiteral("c"), 1, channel)};
    ContentLibrary repeatedItem;
    repeatedItem.mo = {group(QStringLiteral("m1"), 1)};
    // The group already holds "m1_0", so this second one repeats an item id within the group.
    repeatedItem.mo[0].items.append(movie(QStringLiteral("m1_0")));

    // A failed write shows only through later reads, as the call's result carries no error. The
    // old hash must still answer and the old content must still rebuild, which requires removing
    // the old rows and inserting the new ones in one transaction. The second round starts from the
    // same earlier mirror because the first was rolled back.
    for (const ContentLibrary &bad : {repeatedGroup, repeatedItem}) {
        waitForDatabase(database->indexLibrary(QStringLiteral("p1"), bad, kDatabaseHashB));
        EXPECT_TRUE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
        EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashB)));
        EXPECT_EQ(dumped(waitForDatabase(database->buildFull(QStringLiteral("p1")))), earlier.toJson().dump());
    }

    // Without an earlier mirror, none stays.
    waitForDatabase(database->indexLibrary(QStringLiteral("fresh"), repeatedGroup, kDatabaseHashB));
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("fresh"), kDatabaseHashB)));
    // Not even the first of the two groups, which was valid by itself, may stay behind.
    EXPECT_EQ(column("SELECT count(*) FROM catalog_groups WHERE source_id = 'fresh'"), QStringList{QStringLiteral("0")});
}

TEST_F(CatalogDatabaseTest, ThePreviewCapsGroupsPerListAndItemsPerGroup)
{
    ContentLibrary library;
    // Movies exceed both caps, with 200 groups of 50 items. Ids are padded to three digits, so
    // "m002" comes before "m010" in text order too.
    for (int g = 0; g < 200; ++g)
        library.mo.append(group(QStringLiteral("m%1").arg(g, 3, 10, QLatin1Char('0')), 50));
    for (int g = 0; g < 95; ++g)
        library.ch.append(group(QStringLiteral("c%1").arg(g), 1, channel));
    library.ga = {group(QStringLiteral("g"), 3)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));

    const std::optional<ContentLibrary> preview = waitForDatabase(database->buildPreview(QStringLiteral("p1")));
    ASSERT_TRUE(preview.has_value());
    // The group cap depends on the list: 95 channel groups shrink to 90 and 200 movie groups to
    // 120. The games list is below its caps and comes back complete.
    EXPECT_EQ(preview->ch.size(), 90);
    ASSERT_EQ(preview->mo.size(), 120);
    EXPECT_EQ(preview->ga.size(), 1);
    EXPECT_EQ(preview->ga[0].items.size(), 3);
    // The caps must keep the leading part in its original order: the first 120 groups, each with
    // its first 8 items.
    for (int g = 0; g < 120; ++g) {
        ASSERT_EQ(preview->mo[g].id, library.mo[g].id);
        ASSERT_EQ(preview->mo[g].items.size(), 8);
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(preview->mo[g].items[i]->id, library.mo[g].items[i]->id);
    }
    const std::optional<ContentLibrary> full = waitForDatabase(database->buildFull(QStringLiteral("p1")));
    ASSERT_TRUE(full.has_value());
    // The full rebuild has no such caps, so the last group and all its items are there.
    EXPECT_EQ(full->mo.size(), 200);
    EXPECT_EQ(full->mo[199].items.size(), 50);
}

TEST_F(CatalogDatabaseTest, OneUnreadableItemFailsTheRebuild)
{
    ContentLibrary library;
    library.mo = {group(QStringLiteral("m1"), 2)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));
    // The new payload is valid JSON but lacks fields that a movie needs. The damaged row is the
    // second item of its group, within the preview's eight, so both rebuilds meet it. They must
    // return nothing at all instead of a library with an item silently missing.
    waitForDatabase(database->worker().run([](SQLite::Database &db) {
        db.exec("UPDATE catalog_items SET payload = '{\"t\":\"movie\",\"id\":\"x\"}' WHERE item_id = 'm1_1'");
    }));
    EXPECT_FALSE(waitForDatabase(database->buildFull(QStringLiteral("p1"))).has_value());
    EXPECT_FALSE(waitForDatabase(database->buildPreview(QStringLiteral("p1"))).has_value());
}

TEST_F(CatalogDatabaseTest, DeletesByContentHashOrSourceAndNothingForOtherTexts)
{
    ContentLibrary library;
    library.mo = {group(QStringLiteral("m1"), 2)};
    waitForDatabase(database->indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));
    waitForDatabase(database->indexLibrary(QStringLiteral("p2"), library, kDatabaseHashA));
    waitForDatabase(database->indexLibrary(QStringLiteral("p3"), library, kDatabaseHashB));
    // A source may be mirrored with an empty hash. It is here to show that deleting by an empty
    // hash does not take it along.
    waitForDatabase(database->indexLibrary(QStringLiteral("p4"), library, QString()));

    // Only a full lower-case hash is accepted. The empty text, a SQL wildcard, upper case and 39
    // characters are each refused with false, and all eight items, two for each of four sources,
    // remain.
    for (const QString &bad : {QString(), QStringLiteral("%"), kDatabaseHashA.toUpper(), kDatabaseHashA.left(39)})
        EXPECT_FALSE(waitForDatabase(database->deleteForHash(bad))) << bad.toStdString();
    EXPECT_EQ(column("SELECT count(*) FROM catalog_items"), QStringList{QStringLiteral("8")});

    // One hash may belong to several sources, and all of them go: p1 and p2 disappear together,
    // from the item and the group table alike.
    EXPECT_TRUE(waitForDatabase(database->deleteForHash(kDatabaseHashA)));
    EXPECT_EQ(column("SELECT DISTINCT source_id FROM catalog_items ORDER BY source_id"),
              (QStringList{QStringLiteral("p3"), QStringLiteral("p4")}));
    EXPECT_EQ(column("SELECT DISTINCT source_id FROM catalog_groups ORDER BY source_id"),
              (QStringList{QStringLiteral("p3"), QStringLiteral("p4")}));
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
    EXPECT_TRUE(waitForDatabase(database->hasIndex(QStringLiteral("p3"), kDatabaseHashB)));

    // Deleting by source id needs no hash and leaves the other sources in place.
    EXPECT_TRUE(waitForDatabase(database->deleteSource(QStringLiteral("p3"))));
    EXPECT_FALSE(waitForDatabase(database->hasIndex(QStringLiteral("p3"), kDatabaseHashB)));
    EXPECT_EQ(column("SELECT DISTINCT source_id FROM catalog_items"), QStringList{QStringLiteral("p4")});
}

TEST_F(CatalogDatabaseTest, AFailedOpeningGivesEmptyResultsAndIsTriedAgainLater)
{
    // A plain file stands where a parent directory is needed, so the store's directory cannot be
    // created below it and the opening fails. The inner block closes the file, which lets it be
    // removed later on platforms that refuse to delete open files.
    const QString blocker = dir.filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    LibraryMirrorStore mirror(blocker + QStringLiteral("/tesk_cache"));
    ContentLibrary library;
    library.mo = {group(QStringLiteral("m1"), 1)};
    // With no database the write is dropped quietly, and the calls after it answer false or no
    // library instead of throwing.
    waitForDatabase(mirror.indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));
    EXPECT_FALSE(waitForDatabase(mirror.hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
    EXPECT_FALSE(waitForDatabase(mirror.buildFull(QStringLiteral("p1"))).has_value());
    EXPECT_FALSE(waitForDatabase(mirror.buildPreview(QStringLiteral("p1"))).has_value());
    EXPECT_FALSE(waitForDatabase(mirror.deleteSource(QStringLiteral("p1"))));

    // Once the obstacle is gone, the same store object must work again, so a failed opening may
    // not be remembered as final. The library is indexed anew because the first attempt stored
    // nothing.
    ASSERT_TRUE(QFile::remove(blocker));
    waitForDatabase(mirror.indexLibrary(QStringLiteral("p1"), library, kDatabaseHashA));
    EXPECT_TRUE(waitForDatabase(mirror.hasIndex(QStringLiteral("p1"), kDatabaseHashA)));
}
