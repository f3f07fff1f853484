/*
 * Checks the cache settings page against real stores: what its rows delete, the texts and figures
 * it shows, and how it takes keys. The fixture builds the stores in a temporary folder and hands
 * them to the page as services; fill() writes through those stores, and the tests then look at
 * files, preferences and database rows directly as well as at the page. Clears run as detached
 * coroutines, so a test has to pump the event loop until actionsFinished() grows before it checks
 * anything. The playlist cache's folder and mirror, the secure store and the locale are shared by
 * the whole process, so SetUp sets them for each test.
 */
#include "settings/pages/cache_settings_screen.h"

#include "content/epg/epg_cache_repository.h"
#include "metadata/cache/metadata_file_cache.h"
#include "shell/ui/image_disk_store.h"
#include "catalog/library_mirror_store.h"
#include "content/models/content_library.h"
#include "platform/i18n/app_strings.h"
#include "metadata/visual_metadata.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "settings/settings_test_keys.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::keyDown;
using tesk::testing::keyRepeat;
using tesk::testing::keyUp;

namespace {

// Makes a library of one group with one channel, both named after the tag. mirrorRows() gives 2
// for such a library, so adding channels here changes the numbers the tests expect.
ContentLibrary smallLibrary(const QString &tag)
{
    ContentLibrary library;
    ContentGroup group{tag, QStringLiteral("Grupo ") + tag, QString(), {}};
    auto item = std::make_shared<ChannelItem>();
    item->id = tag + QStringLiteral("1");
    item->title = QStringLiteral("Canal ") + tag;
    item->img = QStringLiteral("http://panel.example/u/p/1.ts");
    group.items << item;
    library.ch << group;
    return library;
}

// One programme and an empty channel map are enough, since the tests count cached guides and not
// what is in them.
EpgLibrary smallGuide()
{
    EpgProgramMap programs;
    programs.insert(QStringLiteral("uno"), EpgProgramList{EpgProgram{QStringLiteral("uno"), QStringLiteral("Noticias"),
                                                                     std::nullopt, 0, 3'600'000, std::nullopt, std::nullopt}});
    return EpgLibrary(EpgChannelMap(), programs);
}

// Sorted, so that lists can be compared whole. A folder that does not exist gives an empty list,
// so a clear may remove the folder itself or just its files.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    names.sort();
    return names;
}

// The four caches written by their owners in a private folder, with the program's
// other stores beside them; the page reads and clears them through the owners.
struct CacheSettingsScreenTest : ::testing::Test {
    // Declared first, so it is in place before the other members are built and is undone after
    // them.
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;
    // Declared before the stores, so it is destroyed after them and the folder goes once they are
    // gone.
    QTemporaryDir root;
    std::unique_ptr<LibraryMirrorStore> mirror;
    std::unique_ptr<EpgCacheRepository> guides;
    std::unique_ptr<ImageDiskStore> posters;
    std::unique_ptr<ImageDiskStore> logos;
    // Held by value and replaced in SetUp by one on the private folder, before the metadata
    // repository is built from it.
    MetadataFileCache records{QString()};
    // Counts the calls of the callback given to the metadata repository. It is not set back
    // between rows, so a test compares it with an earlier reading.
    int forgotten = 0;
    std::unique_ptr<CacheSettingsScreen> page;

    QString path(const char *name) const { return root.path() + QLatin1Char('/') + QLatin1String(name); }

    void SetUp() override
    {
        // The expected texts are Spanish; a test that switches the language sets it back before it
        // goes on.
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
        // Folder and mirror are set on the class, so the PlaylistCache objects that the tests make
        // on the spot work on the same files as the page.
        PlaylistCache::setDirectory(path("cache/playlists"));
        mirror = std::make_unique<LibraryMirrorStore>(path("cache"));
        PlaylistCache::setMirror(mirror.get());
        guides = std::make_unique<EpgCacheRepository>(path("cache/epg"));
        posters = std::make_unique<ImageDiskStore>(ImageDiskStore::kPosters, path("images/tesk_posters_v1"));
        logos = std::make_unique<ImageDiskStore>(ImageDiskStore::kMetadataLogos, path("images/tesk_logos"));
        records = MetadataFileCache(path("tesk_tmdb_cache"));
        CacheSettingsScreen::Services services;
        services.playlists = PlaylistCacheRepository();
        services.metadata = MetadataCacheRepository(records, [this] { ++forgotten; });
        services.guides = guides.get();
        // One images row stands for two stores, cleared one after the other; the row test
        // therefore adds up both file counts.
        services.clearImages = [this]() -> QCoro::Task<> {
            co_await posters->clear();
            co_await logos->clear();
        };
        page = std::make_unique<CacheSettingsScreen>(services);
    }
    void TearDown() override
    {
        page.reset();
        // Row actions run detached and may outlive the page. They are given time to end while the
        // folder, the mirror and the secure store are still set, because the lines below take
        // these away.
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
        PlaylistCache::setDirectory(QString());
        PlaylistCache::setMirror(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // What every cache holds before a row is run, and what belongs to no cache.
    void fill()
    {
        PlaylistCache cache;
        for (const QString &id : {QStringLiteral("lista1"), QStringLiteral("lista2")})
            tesk::testing::waitFor(cache.put(id, smallLibrary(id), QStringLiteral("hash-") + id, std::nullopt));
        tesk::testing::waitFor(mirror->hasIndex(QStringLiteral("-"), QStringLiteral("-"))); // mirror writes done
        prefs->setString(QStringLiteral("meta_v1_old"), QStringLiteral("{}"));
        VisualMetadata record;
        record.contentId = QStringLiteral("heat_1995");
        // Taken from the manual clock, so the record's age does not hang on the real date.
        record.fetchedAt = clock->now().toLocalTime();
        tesk::testing::waitFor(records.write(record));
        ASSERT_TRUE(tesk::testing::waitFor(posters->write(QStringLiteral("https://img/a.jpg"), QByteArray(3000, 'p'))));
        ASSERT_TRUE(tesk::testing::waitFor(logos->write(QStringLiteral("https://img/b.png"), QByteArray(10, 'l'))));
        tesk::testing::waitFor(guides->put(QStringLiteral("lista1"), smallGuide()));
        // Not caches: they must survive every row.
        for (const char *name : {"cache/tesk_catalog_sql_v7.db", "cache/tesk_watch_history.db", "cache/playlists/notes.txt",
                                 "cache/index/abc.sections"}) {
            // QFile creates a file but not its folder, so the folder has to be made first.
            QDir().mkpath(QFileInfo(path(name)).absolutePath());
            QFile file(path(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        prefs->setString(QStringLiteral("tesk_use_24h"), QStringLiteral("true"));
        tesk::testing::waitFor(secrets.write(QStringLiteral("tmdb_read_token"), QStringLiteral("token-abc")));
    }
    // Counts a source's rows in both mirror tables through the sqlite3 program. Being a separate
    // process, it sees what was committed to the database file and not what the store holds in
    // memory. The program must be installed where the tests run.
    int mirrorRows(const QString &source)
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {path("cache/tesk_catalog_v1.db"),
                      QStringLiteral("SELECT (SELECT COUNT(*) FROM catalog_meta WHERE source_id='%1') + "
                                     "(SELECT COUNT(*) FROM catalog_items WHERE source_id='%1');")
                              .arg(source)});
        // -1 can't be mistaken for a count: the tests expect 0 or 2, so a missing program or a
        // failed query fails the test instead of passing for an empty mirror.
        if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0)
            return -1;
        return sqlite.readAllStandardOutput().trimmed().toInt();
    }
    void runRow(int row)
    {
        // Read before the row starts, because the page lives through several rows and its count
        // keeps growing: by the third row of a test it is already 2, and the wait is for 3.
        const int before = page->actionsFinished();
        detach(page->activate(row), "test: cache row");
        ASSERT_TRUE(tesk::testing::pumpUntil([&] { return page->actionsFinished() > before; }));
    }
};

} // namespace

TEST_F(CacheSettingsScreenTest, EachRowDeletesExactlyItsCacheAndTheFiguresAreReadAgain)
{
    // What one row must empty. A false is checked as well: that cache must still hold everything
    // fill() wrote.
    struct Expect {
        bool playlists, metadata, images, guides;
    };
    // In the order of the page's rows: lists, metadata, images, guides, then all of them. Row 5,
    // "Volver", clears nothing and is left out.
    const QList<Expect> rows{{true, false, false, false}, {false, true, false, false}, {false, false, true, false},
                             {false, false, false, true}, {true, true, true, true}};
    for (int row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(row);
        // Run again for each row, as the row before has deleted part of it. Each row thus starts
        // with all four caches full, and a row that deletes too much is noticed.
        fill();
        tesk::testing::waitFor(page->loadStats());
        ASSERT_EQ(page->stats().playlists, 2);
        ASSERT_EQ(mirrorRows(QStringLiteral("lista1")), 2);
        const int forgottenBefore = forgotten;
        runRow(row);
        const Expect &e = rows[row];
        // Each list has two files, its library and a preview. The notes file lies in the same
        // folder and must stay, so the clear has to pick its own files and can't just empty the
        // folder.
        EXPECT_EQ(filesIn(path("cache/playlists")),
                  e.playlists ? QStringList{"notes.txt"}
                              : QStringList({"lista1.json", "lista1_preview.json", "lista2.json", "lista2_preview.json",
                                             "notes.txt"}));
        // fill() does not write this key itself: it comes from the cache's put(), so a cleared
        // list must lose its preference along with its files. The guides' epg_v1_ key below is the
        // same case.
        EXPECT_EQ(prefs->contains(QStringLiteral("playlist_v3_lista1")), !e.playlists);
        EXPECT_EQ(mirrorRows(QStringLiteral("lista1")), e.playlists ? 0 : 2);
        EXPECT_EQ(mirrorRows(QStringLiteral("lista2")), e.playlists ? 0 : 2);
        EXPECT_EQ(filesIn(path("tesk_tmdb_cache")).isEmpty(), e.metadata);
        // A preference with no record file behind it. The metadata clear has to cover such keys as
        // well as the files in the folder.
        EXPECT_EQ(prefs->contains(QStringLiteral("meta_v1_old")), !e.metadata);
        EXPECT_EQ(forgotten > forgottenBefore, e.metadata);
        EXPECT_EQ(posters->fileCount() + logos->fileCount(), e.images ? 0 : 2);
        EXPECT_EQ(filesIn(path("cache/epg")).isEmpty(), e.guides);
        EXPECT_EQ(prefs->contains(QStringLiteral("epg_v1_lista1")), !e.guides);
        // Never touched.
        for (const char *name : {"cache/tesk_catalog_sql_v7.db", "cache/tesk_watch_history.db", "cache/index/abc.sections"})
            EXPECT_TRUE(QFile::exists(path(name))) << name;
        EXPECT_TRUE(prefs->contains(QStringLiteral("tesk_use_24h")));
        EXPECT_EQ(secrets.values().value(QStringLiteral("tmdb_read_token")), QStringLiteral("token-abc"));
        // The figures after the clear.
        EXPECT_EQ(page->stats().playlists, e.playlists ? 0 : 2);
        EXPECT_EQ(page->stats().guides, e.guides ? 0 : 1);
        EXPECT_FALSE(page->isBusy());
    }
    EXPECT_EQ(page->banner(), "Caché vacío — el contenido se descargará en el próximo inicio.");
}

TEST_F(CacheSettingsScreenTest, TextsCountsAndTheMegabyteTotal)
{
    // Before the first load: zeros, the empty texts.
    EXPECT_EQ(page->banner(), "Caché vacío — el contenido se descargará en el próximo inicio.");
    EXPECT_EQ(page->rowSubtitles().mid(0, 4),
              (QStringList{"No hay snapshots de listas en caché", "Sin metadatos en caché",
                           "Posters, fondos y logos de canales · TTL 30 días", "Sin EPG en caché"}));
    EXPECT_EQ(page->rowTitles(), (QStringList{"Caché de listas", "Caché de metadatos", "Caché de imágenes", "Caché EPG",
                                              "Limpiar todo el caché", "Volver"}));
    // Only images cached: still the empty text.
    ASSERT_TRUE(tesk::testing::waitFor(posters->write(QStringLiteral("https://img/a.jpg"), QByteArray(5000, 'p'))));
    tesk::testing::waitFor(page->loadStats());
    EXPECT_EQ(page->banner(), "Caché vacío — el contenido se descargará en el próximo inicio.");
    // One of each: the singular words.
    tesk::testing::waitFor(PlaylistCache().put(QStringLiteral("uno"), smallLibrary(QStringLiteral("u")),
                                               QStringLiteral("h"), std::nullopt));
    tesk::testing::waitFor(guides->put(QStringLiteral("uno"), smallGuide()));
    // This key alone, without a record file, makes the "1 entrada" expected below.
    prefs->setString(QStringLiteral("meta_v1_a"), QStringLiteral("{}"));
    tesk::testing::waitFor(page->loadStats());
    // The counted texts in the page's language, one and many.
    struct Words {
        const char *language;
        const char *title;
        QStringList one; // rows 0, 1, 3, then the banner
        QStringList two; // rows 0, 3, then a piece of the banner
    };
    // The total reads ~1 MB for a few small files because sizes are rounded up to whole megabytes.
    // Spaces and dots are part of the expected texts.
    const Words words[] = {
            {"es",
             "Caché",
             {"1 snapshot guardado (no es una lista activa)  ·  Borrar fuerza recarga completa", "1 entrada  ·  TTL 7 días",
              "1 fuente en caché  ·  TTL 12 horas",
              "Total: ~1 MB  ·  1 lista  ·  1 entrada de metadatos  ·  1 fuente EPG"},
             {"2 snapshots guardados (no son listas activas)  ·  Borrar fuerza recarga completa",
              "2 fuentes en caché  ·  TTL 12 horas", "  ·  2 listas  ·  "}},
            {"en",
             "Cache",
             {"1 snapshot saved (not an active playlist)  ·  Clearing forces a full reload", "1 entry  ·  TTL 7 days",
              "1 source cached  ·  TTL 12 hours", "Total: ~1 MB  ·  1 playlist  ·  1 metadata entry  ·  1 EPG source"},
             {"2 snapshots saved (not active playlists)  ·  Clearing forces a full reload",
              "2 sources cached  ·  TTL 12 hours", "  ·  2 playlists  ·  "}},
    };
    for (const Words &expected : words) {
        // Only the language changes here and the figures are not loaded again, so the page must
        // build its texts from the stored figures at each call.
        AppStrings::setCurrentLocale(QString::fromLatin1(expected.language));
        const QStringList rows = page->rowSubtitles();
        // rows[2], the images row, has a fixed text without a count and is left out.
        EXPECT_EQ((QStringList{rows[0], rows[1], rows[3], page->banner()}), expected.one) << expected.language;
        EXPECT_EQ(page->texts().value(QStringLiteral("title")).toString(), QString::fromUtf8(expected.title));
    }
    // Lists and guides go up to two while metadata stays at one entry, so the plural is checked
    // for rows 0 and 3 and for the lists in the banner.
    tesk::testing::waitFor(PlaylistCache().put(QStringLiteral("dos"), smallLibrary(QStringLiteral("d")),
                                               QStringLiteral("h2"), std::nullopt));
    tesk::testing::waitFor(guides->put(QStringLiteral("dos"), smallGuide()));
    tesk::testing::waitFor(page->loadStats());
    for (const Words &expected : words) {
        AppStrings::setCurrentLocale(QString::fromLatin1(expected.language));
        const QStringList rows = page->rowSubtitles();
        EXPECT_EQ((QStringList{rows[0], rows[3]}), expected.two.mid(0, 2)) << expected.language;
        // The separators on both sides belong to the piece, so a count such as 12 could not match
        // the 2.
        EXPECT_TRUE(page->banner().contains(expected.two[2])) << page->banner().toStdString();
    }
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    // Whole megabytes, rounded up.
    EXPECT_EQ(CacheStats::megabytesOf(0), 0);
    EXPECT_EQ(CacheStats::megabytesOf(1), 1);
    EXPECT_EQ(CacheStats::megabytesOf(1'048'576), 1);
    // One byte past 1,048,576 already starts the second megabyte, while exactly that size is still
    // 1.
    EXPECT_EQ(CacheStats::megabytesOf(1'048'577), 2);
}

TEST_F(CacheSettingsScreenTest, KeysMoveWithinTheRowsBusyBlocksOkAndBackClosesOnKeyDownOnly)
{
    // Nothing here acts on the request, so the page stays alive and the requests can be counted to
    // the end of the test.
    QSignalSpy close(page.get(), &PageController::closeRequested);
    // Up on the first row counts as handled although the focus can't move.
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Up)));
    EXPECT_EQ(page->focusedRow(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(page->handleKey(keyRepeat(Qt::Key_Down)));
    // Eight steps from row 0 stop at row 5, the last; the focus does not wrap round to the top.
    EXPECT_EQ(page->focusedRow(), 5);
    EXPECT_FALSE(page->handleKey(keyDown(Qt::Key_Left)));
    EXPECT_FALSE(page->handleKey(KeyInput::classify(Qt::Key_Down, false, false)));
    // A repeated Back passes on; its key-down closes.
    EXPECT_FALSE(page->handleKey(keyRepeat(Qt::Key_Escape)));
    EXPECT_EQ(close.count(), 0);
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Escape)));
    EXPECT_EQ(close.count(), 1);
    // While a clear runs, OK does nothing, "Volver" included; Back still closes.
    fill();
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Up)));
    // One step up from "Volver" is the row that clears everything.
    EXPECT_EQ(page->focusedRow(), 4);
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Return)));
    // handleKey() returns while the clear is still running, so the page is busy before the event
    // loop turns again.
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Down)));
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Return)));
    // The focus has moved on to "Volver" while busy. OK there is taken but asks for nothing, so
    // the count stays at 1.
    EXPECT_EQ(close.count(), 1);
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Back)));
    EXPECT_EQ(close.count(), 2);
    // Exactly one action: the OK pressed during the clear was dropped, not kept for later.
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return page->actionsFinished() == 1; }));
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(page->stats().playlists + page->stats().metadata + page->stats().guides, 0);
    // Held OK on "Volver" asks to close on every event (the page may stay while refused).
    EXPECT_TRUE(page->handleKey(keyRepeat(Qt::Key_Return)));
    // The focus is still on "Volver" from the Down pressed during the clear. Once the page is no
    // longer busy even a repeated OK asks to close, unlike a repeated Back.
    EXPECT_EQ(close.count(), 3);
}
