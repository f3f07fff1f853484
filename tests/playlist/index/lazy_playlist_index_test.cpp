#include "playlist/index_test_support.h"

#include "playlist/parser/section_parser.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "support/left_behind_files.h"

#include <SQLiteCpp/Database.h>

#include <QCryptographicHash>
#include <QFileInfo>

#include <future>
#include <utility>

using namespace tesk;
using namespace tesk::testing;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// --- Hashing ---------------------------------------------------------------------

TEST(IndexHashing, TheContentHashIsTheSha1OfTheUtf8FormOnThisThreadOrInAWorker)
{
    // Large, with characters of two, three and four bytes in UTF-8 (a surrogate pair).
    QString text(1048575, u'x');
    text += QStringLiteral("😀 tail ñ €");
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
    EXPECT_EQ(LazyPlaylistIndex::computeSha1(text), expected);
    EXPECT_EQ(wait(LazyPlaylistIndex::hashBody(text)), expected);
    EXPECT_EQ(LazyPlaylistIndex::computeSha1(QString()), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(LazyPlaylistIndex::computeSha1(QStringLiteral("abc")),
              QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// --- Full load ---------------------------------------------------------------------

TEST_F(IndexProviderTest, FullLoadStoresManifestBodyAndLengthUnderTheBodysHash)
{
    const QString body = samplePlaylist();
    const QString hash = sha1Of(body);
    QStringList statusTexts;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] {
        const QString text = provider->loadStatusText().value_or(QStringLiteral("<none>"));
        if (statusTexts.isEmpty() || statusTexts.last() != text)
            statusTexts << text;
    });

    wait(provider->loadFromString(body));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(provider->state().loadedCount, 7);
    ASSERT_TRUE(provider->manifest().has_value());
    EXPECT_EQ(provider->manifest()->hash, hash);
    EXPECT_EQ(provider->currentHash(), hash);
    EXPECT_EQ(provider->manifestSectionCount(kMovies), 2);
    EXPECT_EQ(provider->manifestSectionCount(ContentSection::live), 2);
    EXPECT_EQ(registry.hashes(), QStringList{hash});
    EXPECT_EQ(statusTexts, (QStringList{QStringLiteral("<none>"), QStringLiteral("Analizando la lista…"),
                                        AppStrings::tr(QStringLiteral("Guardando catálogo")) + QStringLiteral(" (7 ")
                                            + AppStrings::tr(QStringLiteral("títulos")) + QStringLiteral(")…"),
                                        QStringLiteral("<none>")}));
    EXPECT_EQ(LogCapture::perfTexts(),
              (QStringList{QStringLiteral("LazyIndex manifest scan start bytes=") + QString::number(body.size()),
                           QStringLiteral("LazyIndex manifest scan done entries=7"),
                           QStringLiteral("LazyIndex ready entries=7")}));

    settle();
    EXPECT_FALSE(provider->rawBody().has_value()) << "the body stays in memory only until it is on disk";
    EXPECT_EQ(cacheFiles(), (QStringList{QStringLiteral("tesk_bodychars_") + hash + QStringLiteral(".txt"),
                                         QStringLiteral("tesk_manifest_v2_") + hash + QStringLiteral(".json"),
                                         QStringLiteral("tesk_rawm3u_") + hash + QStringLiteral(".m3u")}));
    EXPECT_EQ(readCacheFile(QStringLiteral("tesk_rawm3u_") + hash + QStringLiteral(".m3u")), body.toUtf8());
    // UTF-16 units, not bytes: the sample holds accented letters and an emoji.
    ASSERT_NE(body.size(), body.toUtf8().size());
    EXPECT_EQ(readCacheFile(QStringLiteral("tesk_bodychars_") + hash + QStringLiteral(".txt")),
              QByteArray::number(body.size()));
}

// The index starts by removing the temporaries its section and body writes left when a
// process was killed mid-write (those no write has touched for an hour).
TEST_F(IndexProviderTest, StartingRemovesTemporariesOfKilledWrites)
{
    const QDateTime now = Clock::instance().now();
    const QString killed = LazySectionCache::sectionPath(hashOfSample(), kMovies) + QStringLiteral(".k1LLed");
    const QString underWay = LazySectionCache::rawBodyPath(hashOfSample()) + QStringLiteral(".Wr1tes");
    // The fixture's own index starts the same clean-up: it ends first, so that only the
    // index started below can meet the files, and the wait below waits for that one.
    ASSERT_TRUE(pumpUntil([] { return detachedTasksRunning() == 0; }));
    QDir().mkpath(cacheDir);
    ASSERT_TRUE(leaveFile(killed, now.addSecs(-2 * 3600)));
    ASSERT_TRUE(leaveFile(underWay, now.addSecs(-60)));
    const int detachedBefore = detachedTasksRunning();
    auto started = makeProvider();
    ASSERT_TRUE(pumpUntil([&] { return detachedTasksRunning() <= detachedBefore; }));
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_TRUE(QFile::exists(underWay));
}

TEST_F(IndexProviderTest, ABodyHandedOverWithItsHashIsNamedByItWithoutASecondHash)
{
    // The adapter hashes the body before it hands it over; a second hash of tens of
    // megabytes would only double that wait. A name the body cannot have shows that
    // the given one is used as it is, in the manifest too.
    const QString given = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    ASSERT_NE(given, hashOfSample());
    wait(provider->loadHashedBody(samplePlaylist(), given));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(provider->state().loadedCount, 7);
    EXPECT_EQ(provider->currentHash(), given);
    ASSERT_TRUE(provider->manifest().has_value());
    EXPECT_EQ(provider->manifest()->hash, given);
    EXPECT_EQ(wait(LazyPlaylistIndex::hashBody(samplePlaylist())), hashOfSample());
}

TEST_F(IndexProviderTest, SameBodyAgainChangesNothing)
{
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    LogCapture::clear();
    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });
    const qint64 generation = provider->cacheGeneration();
    wait(provider->loadFromString(samplePlaylist()));
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(LogCapture::perfTexts().isEmpty()) << LogCapture::perfTexts().join(u'\n').toStdString();
    EXPECT_EQ(provider->cacheGeneration(), generation);
}

TEST_F(IndexProviderTest, ALoadOfTheSameBodyJoinsTheRunningOne)
{
    const QString body = samplePlaylist();
    LogCapture::clear();
    auto a = provider->loadFromString(body);
    auto b = provider->loadFromString(body);
    wait(std::move(b));
    EXPECT_TRUE(a.isReady()) << "both calls end with the one load";
    wait(std::move(a));
    EXPECT_EQ(provider->currentHash(), sha1Of(body));
    EXPECT_EQ(perfContaining(QStringLiteral("manifest scan start")).size(), 1);
}

TEST_F(IndexProviderTest, ALoadOfAnotherBodySupersedesTheRunningOne)
{
    const QString first = samplePlaylist();
    const QString second = first + m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Otro"), QStringLiteral("http://x/9"));
    auto a = provider->loadFromString(first);
    auto b = provider->loadFromString(second);
    wait(std::move(b));
    ASSERT_TRUE(pumpUntil([&] { return a.isReady(); }));
    EXPECT_THROW(wait(std::move(a)), IndexSupersededError) << "the older caller never hears success";
    ASSERT_TRUE(pumpUntil([&] { return provider->runningLoadCount() == 0; }));
    EXPECT_EQ(provider->currentHash(), sha1Of(second));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(provider->state().loadedCount, 8);
}

TEST_F(IndexProviderTest, AGivenHashIsCheckedAgainstTheBody)
{
    const QString stale = sha1Of(QStringLiteral("#EXTM3U\nan older download\n"));
    wait(provider->loadFromString(samplePlaylist(), stale));
    EXPECT_EQ(provider->currentHash(), hashOfSample());
    ASSERT_TRUE(provider->manifest().has_value());
    EXPECT_EQ(provider->manifest()->hash, hashOfSample());
    settle();
    EXPECT_FALSE(QFile::exists(LazySectionCache::manifestPath(stale)));
}

TEST_F(IndexProviderTest, ABodySeenBeforeIsReadyFromDiskWithoutAScan)
{
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    const QString bodyPath = LazySectionCache::rawBodyPath(hashOfSample());
    const QDateTime written = QFileInfo(bodyPath).lastModified();

    auto second = makeProvider();
    LogCapture::clear();
    wait(second->loadFromString(samplePlaylist()));
    EXPECT_EQ(second->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(second->state().loadedCount, 7);
    EXPECT_FALSE(second->rawBody().has_value());
    EXPECT_EQ(LogCapture::perfTexts(), QStringList{QStringLiteral("LazyIndex ready entries=7")});
    settle(*second);
    EXPECT_EQ(QFileInfo(bodyPath).lastModified(), written) << "the stored body is not written again";

    // A manifest whose body file has gone (cache clean-up): the body is written back
    // instead of being downloaded when a section opens.
    QFile::remove(bodyPath);
    auto third = makeProvider();
    wait(third->loadFromString(samplePlaylist()));
    settle(*third);
    EXPECT_EQ(readCacheFile(QFileInfo(bodyPath).fileName()), samplePlaylist().toUtf8());
    EXPECT_FALSE(third->rawBody().has_value());
}

TEST_F(IndexProviderTest, DiskCacheActivatesAStoredManifest)
{
    wait(provider->loadFromString(samplePlaylist()));
    settle();

    auto fresh = makeProvider();
    LogCapture::clear();
    EXPECT_FALSE(wait(fresh->tryLoadFromDiskCache(QString(40, u'0'))));
    EXPECT_EQ(fresh->state().status, IndexLoadStatus::idle);
    EXPECT_TRUE(wait(fresh->tryLoadFromDiskCache(hashOfSample())));
    EXPECT_EQ(fresh->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(fresh->state().loadedCount, 7);
    EXPECT_EQ(fresh->currentHash(), hashOfSample());
    EXPECT_EQ(LogCapture::perfTexts(), QStringList{QStringLiteral("LazyIndex disk manifest entries=7")});

    // A ready index answers true whatever hash it is asked for, and stays as it is.
    EXPECT_TRUE(wait(fresh->tryLoadFromDiskCache(QString(40, u'1'))));
    EXPECT_EQ(fresh->currentHash(), hashOfSample());

    // A stored manifest that names another body is no manifest of this one.
    const QString other = QString(40, u'2');
    QFile::copy(LazySectionCache::manifestPath(hashOfSample()), LazySectionCache::manifestPath(other));
    auto third = makeProvider();
    EXPECT_FALSE(wait(third->tryLoadFromDiskCache(other)));
}

TEST_F(IndexProviderTest, AFailingScanLeavesTheIndexInError)
{
    // The stored body file is not valid UTF-8: the manifest is on disk, so opening a
    // section parses the file and fails; the whole index stays usable.
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    QFile body(LazySectionCache::rawBodyPath(hashOfSample()));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.write("#EXTM3U\n\xC3(\n");
    body.close();
    wait(provider->loadSection(kMovies));
    EXPECT_TRUE(provider->isSectionError(kMovies));
    ASSERT_TRUE(provider->sectionError(kMovies).has_value());
    EXPECT_FALSE(provider->sectionError(kMovies)->isEmpty());
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
}

TEST_F(IndexProviderTest, AFailingFullLoadScanLeavesTheIndexInErrorWithNothingLoaded)
{
    // The scan of a new body fails after an earlier body was ready: nothing of the
    // earlier body is counted as loaded for the new one.
    LazyPlaylistIndex::Services services{sql.get(), &registry, mirror.get()};
    services.scanManifest = [](const QString &body) {
        if (body.contains(QStringLiteral("Canal Roto")))
            throw std::runtime_error("the scan failed");
        return parseManifestFromM3U(body);
    };
    provider = std::make_unique<LazyPlaylistIndex>(services);
    wait(provider->loadFromString(samplePlaylist()));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    ASSERT_EQ(provider->state().loadedCount, 7);

    const QString broken = samplePlaylist().replace(QStringLiteral("Canal Dos"), QStringLiteral("Canal Roto"));
    wait(provider->loadFromString(broken));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::error);
    EXPECT_EQ(provider->state().loadedCount, 0);
    EXPECT_EQ(perfContaining(QStringLiteral("LazyIndex ERROR: ")).size(), 1);
    ASSERT_TRUE(provider->state().errorMsg.has_value());
    EXPECT_FALSE(provider->state().errorMsg->isEmpty());
}

// --- Incremental append -------------------------------------------------------------

class IncrementalAppendTest : public IndexProviderTest {
protected:
    // A first session: the body is indexed and its sections opened (which writes
    // their files and, after the delay, the films' rows).
    void indexWithSections(const QString &body, QList<ContentSection> sections)
    {
        wait(provider->loadFromString(body));
        for (ContentSection section : sections)
            wait(provider->loadSection(section));
        settle();
        ASSERT_TRUE(filmsIndexed(sha1Of(body)));
    }

    // What a fresh index of `body` in another folder gives, section by section.
    struct Reading {
        PlaylistManifest manifest;
        QHash<ContentSection, M3UEntryList> sections;
    };
    Reading freshReading(const QString &body)
    {
        QTemporaryDir other;
        LazySectionCache::setDirectory(other.path());
        auto fresh = makeProvider();
        wait(fresh->loadFromString(body));
        Reading reading{*fresh->manifest(), {}};
        for (ContentSection section : kAllContentSections) {
            wait(fresh->loadSection(section));
            reading.sections.insert(section, fresh->sections().value(section));
        }
        settle(*fresh);
        LazySectionCache::setDirectory(cacheDir);
        return reading;
    }
};

TEST_F(IncrementalAppendTest, AGrownBodyMovesItsFilesAndRowsAndEqualsAFreshIndex)
{
    const QString oldBody = samplePlaylist();
    // The appended entries write their attributes in orders the provider's own
    // readers must take as well: group before name, another attribute in between.
    const QString tail =
        QStringLiteral("#EXTINF:-1 group-title=\"ACCION (CAST)\" tvg-name=\"Nueva (2025)\" tvg-id=\"n1\",Nueva (2025)\n"
                       "http://srv/movie/u/p/30.mkv\n"
                       "#EXTINF:-1 tvg-id=\"c3\" catchup=\"1\" group-title=\"Deportes\",Canal Tres\n"
                       "#EXTVLCOPT:http-user-agent=x\n"
                       "http://srv/u/p/3\n")
        + m3uEntry(QStringLiteral("SERIES NETFLIX"), QStringLiteral("Casa 😀 S01E03"),
                   QStringLiteral("http://srv/series/u/p/22.mkv"))
        + m3uEntry(QStringLiteral("Aventura"), QStringLiteral("Otra (2023)"), QStringLiteral("http://srv/movie/u/p/31.mkv"));
    const QString newBody = oldBody + tail;
    const QString oldHash = sha1Of(oldBody);
    const QString newHash = sha1Of(newBody);

    indexWithSections(oldBody, {kMovies, ContentSection::live});
    ASSERT_EQ(movieRows(oldHash), 2);

    // A new session finds the old body on disk and then gets the grown one.
    provider = makeProvider();
    wait(provider->loadFromString(oldBody));
    LogCapture::clear();
    wait(provider->loadFromString(newBody));
    const QStringList refresh = perfContaining(QStringLiteral("INCREMENTAL refresh +"));
    ASSERT_EQ(refresh.size(), 1) << LogCapture::perfTexts().join(u'\n').toStdString();
    EXPECT_TRUE(refresh[0].startsWith(QStringLiteral("INCREMENTAL refresh +4 (movies+2 live+1 series+1) in ")))
        << refresh[0].toStdString();
    EXPECT_TRUE(perfContaining(QStringLiteral("manifest scan")).isEmpty());
    EXPECT_EQ(provider->currentHash(), newHash);
    EXPECT_EQ(provider->state().loadedCount, 11);
    EXPECT_EQ(registry.hashes(), QStringList{newHash});

    settle();
    EXPECT_EQ(perfContaining(QStringLiteral("INCREMENTAL persist done hash=")),
              QStringList{QStringLiteral("INCREMENTAL persist done hash=") + newHash});
    for (const QString &name : cacheFiles())
        EXPECT_FALSE(name.contains(oldHash)) << name.toStdString() << " of the old body is still there";
    EXPECT_TRUE(QFile::exists(LazySectionCache::sectionPath(newHash, kMovies)));
    EXPECT_TRUE(QFile::exists(LazySectionCache::sectionPath(newHash, ContentSection::live)));
    EXPECT_EQ(readCacheFile(QStringLiteral("tesk_rawm3u_") + newHash + QStringLiteral(".m3u")), newBody.toUtf8());
    EXPECT_EQ(readCacheFile(QStringLiteral("tesk_bodychars_") + newHash + QStringLiteral(".txt")),
              QByteArray::number(newBody.size()));
    EXPECT_EQ(movieRows(oldHash), 0);
    EXPECT_EQ(movieRows(newHash), 4) << "the films' rows moved and the new films were added";
    EXPECT_FALSE(provider->rawBody().has_value());

    // The grown index reads exactly what a fresh index of the grown body reads.
    const Reading fresh = freshReading(newBody);
    const PlaylistManifest &grown = *provider->manifest();
    EXPECT_EQ(grown.hash, fresh.manifest.hash);
    EXPECT_EQ(grown.total, fresh.manifest.total);
    for (ContentSection section : kAllContentSections) {
        EXPECT_EQ(grown.counts.value(section), fresh.manifest.counts.value(section)) << contentSectionName(section).toStdString();
        // Sections that grew list their titles sorted; the scan keeps first appearance.
        EXPECT_EQ(sorted(grown.groups.value(section)), sorted(fresh.manifest.groups.value(section)))
            << contentSectionName(section).toStdString();
    }
    EXPECT_EQ(grown.groups.value(kMovies), (QStringList{QStringLiteral("ACCION (CAST)"), QStringLiteral("Aventura"),
                                                        QStringLiteral("ESTRENOS 2024")}));
    EXPECT_EQ(grown.groups.value(ContentSection::radio), fresh.manifest.groups.value(ContentSection::radio));

    auto next = makeProvider();
    wait(next->loadFromString(newBody));
    for (ContentSection section : kAllContentSections) {
        LogCapture::clear();
        wait(next->loadSection(section));
        EXPECT_EQ(describe(next->sections().value(section)), describe(fresh.sections.value(section)))
            << contentSectionName(section).toStdString();
    }
    EXPECT_EQ(next->sections().value(kMovies).size(), 4);
    EXPECT_EQ(next->sections().value(kMovies).last().index, 10);
}

TEST_F(IncrementalAppendTest, BodiesThatDidNotOnlyGrowAreLoadedInFull)
{
    const QString oldBody = samplePlaylist();
    const QString oneMore = m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Nueve"), QStringLiteral("http://srv/9"));
    QString changedOldPart = oldBody;
    changedOldPart.replace(QStringLiteral("Canal Dos"), QStringLiteral("Canal Dós"));
    QString noLineFeed = oldBody;
    noLineFeed.chop(1);
    const QString unfinished = oldBody + QStringLiteral("#EXTINF:-1 group-title=\"Noticias\",Pendiente\n");
    struct Case {
        const char *what;
        QString first;
        QString grown;
    } cases[] = {
        {"old part changed", oldBody, changedOldPart + oneMore},
        {"old part did not end with a line feed", noLineFeed, noLineFeed + QStringLiteral("\n") + oneMore},
        {"grew by more than 8,388,608 characters", oldBody,
         oldBody + QStringLiteral("#") + QString(LazyPlaylistIndex::kMaxAppendChars, u'x') + u'\n'},
        // The appended address completes the entry the old part ended with.
        {"old part ended inside an entry", unfinished, unfinished + QStringLiteral("http://srv/p\n") + oneMore},
        {"body got shorter", oldBody + oneMore, oldBody},
    };
    for (const Case &c : cases) {
        provider = makeProvider();
        wait(provider->loadFromString(c.first));
        settle();
        LogCapture::clear();
        wait(provider->loadFromString(c.grown));
        EXPECT_TRUE(perfContaining(QStringLiteral("INCREMENTAL refresh")).isEmpty()) << c.what;
        EXPECT_EQ(provider->state().status, IndexLoadStatus::ready) << c.what;
        EXPECT_EQ(provider->currentHash(), sha1Of(c.grown)) << c.what;
        const PlaylistManifest scanned = parseManifestFromM3U(c.grown);
        EXPECT_EQ(provider->manifest()->total, scanned.total) << c.what;
        settle();
    }
}

TEST_F(IncrementalAppendTest, AfterASectionWasOpenedAGrownBodyIsLoadedInFull)
{
    const QString oldBody = samplePlaylist();
    wait(provider->loadFromString(oldBody));
    wait(provider->loadSection(kMovies));
    settle();
    LogCapture::clear();
    wait(provider->loadFromString(oldBody + m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Nueve"),
                                                     QStringLiteral("http://srv/9"))));
    EXPECT_TRUE(perfContaining(QStringLiteral("INCREMENTAL")).isEmpty());
    EXPECT_EQ(perfContaining(QStringLiteral("manifest scan start")).size(), 1);
    EXPECT_FALSE(provider->isSectionReady(kMovies)) << "a full load drops the loaded sections";
}

// The index closes (the program ends) while the grown body's section files are being
// written: the files still to come are written all the same, at once.
TEST_F(IncrementalAppendTest, TheGrownBodysSectionFilesAreAllWrittenWhenTheIndexClosesMidway)
{
    const QString oldBody = samplePlaylist();
    const QString grown = oldBody + m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Tres"),
                                             QStringLiteral("http://srv/u/p/3"));
    const QString newHash = sha1Of(grown);
    indexWithSections(oldBody, {kMovies, ContentSection::live});
    provider = makeProvider();
    wait(provider->loadFromString(oldBody));
    LogCapture::clear();
    wait(provider->loadFromString(grown));
    ASSERT_EQ(perfContaining(QStringLiteral("INCREMENTAL refresh +1")).size(), 1);
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(LazySectionCache::sectionPath(newHash, kAllContentSections[0])); }));

    provider.reset();
    // No virtual time passes: nothing may wait for a pause any more.
    ASSERT_TRUE(pumpUntil([&] { return !perfContaining(QStringLiteral("INCREMENTAL persist")).isEmpty(); }));
    for (ContentSection section : {kMovies, ContentSection::live})
        EXPECT_TRUE(QFile::exists(LazySectionCache::sectionPath(newHash, section)))
                << contentSectionName(section).toStdString();
    EXPECT_TRUE(QFile::exists(LazySectionCache::manifestPath(newHash)));
}

TEST_F(IncrementalAppendTest, ReturningToTheOldBodyWhileItsFilesMoveKeepsThem)
{
    // The list grows, and before the grown body's files are written the old body is
    // back (the server rolled the list back): its files are the current index's own.
    const QString oldBody = samplePlaylist();
    const QString grown = oldBody + m3uEntry(QStringLiteral("ACCION (CAST)"), QStringLiteral("Nueva (2025)"),
                                             QStringLiteral("http://srv/m/40"));
    wait(provider->loadFromString(oldBody));
    settle();
    wait(provider->loadFromString(grown));
    ASSERT_EQ(perfContaining(QStringLiteral("INCREMENTAL refresh +1")).size(), 1);
    wait(provider->loadFromString(oldBody));
    ASSERT_EQ(provider->currentHash(), sha1Of(oldBody));
    settle();

    const QString oldHash = sha1Of(oldBody);
    EXPECT_TRUE(QFile::exists(LazySectionCache::manifestPath(oldHash)));
    EXPECT_EQ(readCacheFile(QFileInfo(LazySectionCache::rawBodyPath(oldHash)).fileName()), oldBody.toUtf8());
    wait(provider->loadSection(kMovies)); // no downloader: only the stored body can serve
    EXPECT_TRUE(provider->isSectionReady(kMovies)) << provider->sectionError(kMovies).value_or(QString()).toStdString();
    EXPECT_EQ(provider->sections().value(kMovies).size(), 2);
}

TEST_F(IncrementalAppendTest, AFilmsWriteOfTheOldBodyAndTheMoveOfItsRowsDoNotInterleave)
{
    // The films of a list are written in batches five seconds after their section
    // loads. When the list grows meanwhile, the move of its rows to the grown body's
    // hash must not land between two batches of that write: the write would go on
    // under the old hash and mark it whole with only its last batches.
    QString oldBody = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 12'000; ++i)
        oldBody += m3uEntry(QStringLiteral("ACCION (CAST)"), QStringLiteral("Film %1 (2001)").arg(i),
                            QStringLiteral("http://srv/movie/u/p/%1.mkv").arg(i));
    const QString grown = oldBody + m3uEntry(QStringLiteral("ACCION (CAST)"), QStringLiteral("Nueva (2025)"),
                                             QStringLiteral("http://srv/movie/u/p/new.mkv"));
    const QString oldHash = sha1Of(oldBody);
    const QString newHash = sha1Of(grown);
    enum class Grows { whileTheWriteRuns, justBeforeTheWriteStarts };

    for (Grows when : {Grows::whileTheWriteRuns, Grows::justBeforeTheWriteStarts}) {
        SCOPED_TRACE(when == Grows::whileTheWriteRuns ? "while the write runs" : "just before the write starts");
        for (const QString &hash : {oldHash, newHash})
            wait(sql->deleteForHash(hash));
        provider = makeProvider();
        wait(provider->loadFromString(oldBody));
        wait(provider->loadSection(kMovies));
        const qint64 sectionLoadedAt = clock->monotonicMs();
        // Another list and back drops the loaded sections, so the grown body is appended.
        wait(provider->loadFromString(samplePlaylist()));
        wait(provider->loadFromString(oldBody));
        if (when == Grows::whileTheWriteRuns) {
            ASSERT_TRUE(driveUntil([&] { return movieRows(oldHash) > 0; }));
            ASSERT_FALSE(wait(sql->hasSection(oldHash, kMovies))) << "the films write has not ended yet";
        } else {
            ASSERT_TRUE(driveUntil([&] { return clock->monotonicMs() >= sectionLoadedAt + 4'800; }));
            ASSERT_EQ(provider->filmWritesInDelay(), 1);
        }
        LogCapture::clear();
        wait(provider->loadFromString(grown));
        ASSERT_EQ(perfContaining(QStringLiteral("INCREMENTAL refresh +1")).size(), 1);
        settle();
        drive(provider->waitForFilmWrites());

        // A write that ends before the move has its rows moved, the new film joining
        // them; one that starts after the move writes the old list whole under its
        // hash. Just before the write, which comes first is up to the workers' pace.
        // Either way each hash holds its whole films section or none of it.
        const bool newWhole = wait(sql->hasSection(newHash, kMovies));
        const bool oldWhole = wait(sql->hasSection(oldHash, kMovies));
        EXPECT_EQ(movieRows(newHash), newWhole ? 12'001 : 0);
        EXPECT_EQ(movieRows(oldHash), oldWhole ? 12'000 : 0);
        EXPECT_NE(newWhole, oldWhole) << "the films are whole under exactly one of the two hashes";
        if (when == Grows::whileTheWriteRuns) {
            EXPECT_TRUE(newWhole) << "the write ended first and its rows moved";
        }
    }
}

TEST_F(IncrementalAppendTest, LoadedSectionsGrowInMemory)
{
    // A library bootstrap leaves sections loaded without any section load.
    ContentLibrary library;
    auto film = std::make_shared<MovieItem>();
    film->id = QStringLiteral("f1");
    film->title = QStringLiteral("Vieja (2001)");
    library.mo.append(ContentGroup{QStringLiteral("g"), QStringLiteral("ACCION (CAST)"), {}, {film}});
    const QString oldBody = samplePlaylist();
    const QString oldHash = sha1Of(oldBody);
    ASSERT_TRUE(wait(provider->bootstrapFromContentLibrary(library, oldHash)));
    wait(LazySectionCache::saveBodyChars(oldHash, oldBody.size()));
    const QString added = m3uEntry(QStringLiteral("ACCION (CAST)"), QStringLiteral("Nueva (2025)"), QStringLiteral("http://srv/m/40"));
    wait(provider->loadFromString(oldBody + added));
    ASSERT_EQ(perfContaining(QStringLiteral("INCREMENTAL refresh +1 (movies+1)")).size(), 1);
    const M3UEntryList movies = provider->sections().value(kMovies);
    ASSERT_EQ(movies.size(), 2);
    EXPECT_EQ(movies[1].name, QStringLiteral("Nueva (2025)"));
    EXPECT_EQ(movies[1].index, 1) << "numbered from the old manifest's total";
    settle();
    EXPECT_EQ(wait(LazySectionCache::loadSection(sha1Of(oldBody + added), kMovies))->size(), 2);
}

// --- Loads that lost their index ----------------------------------------------------

TEST_F(IndexProviderTest, ALoadThatTimedOutNeverReplacesTheIndexThatFollowed)
{
    QString big = samplePlaylist();
    const QString filler = QStringLiteral("# comment line that pads the playlist to a large size ........\n");
    while (big.size() <= LazyPlaylistIndex::kMaxWorkerChars)
        big += filler;
    big += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Final"), QStringLiteral("http://srv/final"));
    // The old load's scan is held until the next playlist is in place, as the scan of a
    // really large list would be: it runs in a worker, and a quick one could otherwise end
    // before the switch. Opened at the latest when the test ends, so no worker is left waiting.
    struct Gate {
        std::promise<void> promise;
        std::shared_future<void> opened = promise.get_future().share();
        bool open = false;
        void release()
        {
            if (!std::exchange(open, true))
                promise.set_value();
        }
        ~Gate() { release(); }
    } scanGate;
    LazyPlaylistIndex::Services services{sql.get(), &registry, mirror.get()};
    services.scanManifest = [opened = scanGate.opened](const QString &body) {
        if (body.contains(QStringLiteral("Canal Final")))
            opened.wait();
        return parseManifestFromM3U(body);
    };
    provider = std::make_unique<LazyPlaylistIndex>(services);

    auto late = provider->loadFromString(big);
    ASSERT_FALSE(late.isReady());
    clock->advance(240'000);
    ASSERT_TRUE(late.isReady());
    try {
        wait(std::move(late));
        ADD_FAILURE() << "the wait did not time out";
    } catch (const IndexTimeoutError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("Índice timeout (") + QString::number(big.size()) + QStringLiteral(" bytes)"));
    }
    EXPECT_FALSE(provider->isLoadInFlight());

    // Let the old load reach its scan, then move on to another playlist.
    ASSERT_TRUE(pumpUntil([] { return !LogCapture::linesContaining(QStringLiteral("manifest scan start")).isEmpty(); }));
    provider->resetForPlaylistSwitch();
    const QString next = samplePlaylist();
    wait(provider->loadFromString(next));
    settle();
    ASSERT_EQ(provider->currentHash(), sha1Of(next));

    // The old load finishes its scan on its own and must leave no trace.
    scanGate.release();
    ASSERT_TRUE(pumpUntil([&] { return provider->runningLoadCount() == 0; }));
    EXPECT_EQ(provider->currentHash(), sha1Of(next));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::ready);
    EXPECT_EQ(provider->state().loadedCount, 7);
    EXPECT_EQ(provider->manifest()->hash, sha1Of(next));
    EXPECT_EQ(registry.hashes(), QStringList{sha1Of(next)});
    EXPECT_FALSE(QFile::exists(LazySectionCache::manifestPath(sha1Of(big))));
    EXPECT_TRUE(perfContaining(QStringLiteral("entries=8")).isEmpty()) << "the old body was never reported ready";
}

namespace {
// A download that takes 10 s of virtual time.
QCoro::Task<std::optional<DownloadedBody>> slowDownload(QString body, std::shared_ptr<int> started)
{
    ++*started;
    co_await Clock::instance().sleepMs(10000);
    DownloadedBody downloaded;
    downloaded.text = std::move(body);
    co_return downloaded;
}
} // namespace

TEST_F(IndexProviderTest, ASectionLoadOfADroppedIndexLeavesTheNextOneAlone)
{
    // The body file is missing, so the section waits for a download; meanwhile the
    // user switches playlists.
    wait(provider->loadFromString(samplePlaylist()));
    settle();
    QFile::remove(LazySectionCache::rawBodyPath(hashOfSample()));
    provider = makeProvider();
    ASSERT_TRUE(wait(provider->tryLoadFromDiskCache(hashOfSample())));
    auto started = std::make_shared<int>(0);
    provider->setM3uDownloader([started] { return slowDownload(samplePlaylist(), started); });
    auto stale = provider->loadSection(kMovies);
    ASSERT_TRUE(provider->isSectionLoading(kMovies));
    ASSERT_TRUE(pumpUntil([&] { return *started == 1; }));

    provider->resetForPlaylistSwitch();
    const QString next = samplePlaylist() + m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Tres"), QStringLiteral("http://srv/3"));
    wait(provider->loadFromString(next));
    EXPECT_FALSE(provider->isSectionLoading(kMovies));

    drive(std::move(stale));
    EXPECT_FALSE(provider->isSectionReady(kMovies));
    EXPECT_FALSE(provider->isSectionError(kMovies));
    EXPECT_TRUE(provider->sections().isEmpty());
    EXPECT_EQ(provider->manifest()->hash, sha1Of(next));
    EXPECT_EQ(provider->manifest()->total, 8);
    EXPECT_TRUE(perfContaining(QStringLiteral("SECTION movies READY")).isEmpty());
}

// --- Reset, clear, delete ------------------------------------------------------------

TEST_F(IndexProviderTest, ResetAndCacheClearDropTheWholeIndex)
{
    int homeRailResets = 0;
    provider->setHomeRailPreloadReset([&] { ++homeRailResets; });
    wait(provider->loadFromString(samplePlaylist()));
    wait(provider->loadSection(kMovies));
    provider->openSeries(QStringLiteral("x"));
    settle();

    provider->resetForPlaylistSwitch();
    EXPECT_EQ(homeRailResets, 1);
    EXPECT_EQ(provider->state(), PlaylistIndexState{});
    EXPECT_FALSE(provider->manifest() || provider->currentHash() || provider->rawBody());
    EXPECT_TRUE(provider->sections().isEmpty());
    EXPECT_FALSE(provider->isSectionReady(kMovies));
    EXPECT_TRUE(registry.hashes().isEmpty());
    EXPECT_EQ(cacheFiles().size(), 4) << "a switch keeps the files";

    wait(provider->loadFromString(samplePlaylist()));
    wait(provider->clearIndexCache());
    EXPECT_EQ(homeRailResets, 2);
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle);
    EXPECT_EQ(cacheFiles(), QStringList{QStringLiteral("tesk_bodychars_") + hashOfSample() + QStringLiteral(".txt")});
}

TEST_F(IndexProviderTest, DeletingAHashRemovesItsFilesAndRowsOnly)
{
    const QString other = samplePlaylist() + m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Más (2024)"),
                                                      QStringLiteral("http://srv/m/77"));
    for (const QString &body : {other, samplePlaylist()}) {
        wait(provider->loadFromString(body));
        wait(provider->loadSection(kMovies));
        settle();
        ASSERT_TRUE(filmsIndexed(sha1Of(body)));
        provider->resetForPlaylistSwitch();
    }
    wait(provider->loadFromString(samplePlaylist()));
    settle(); // the reload rewrites its files in the background; count them once that is done
    const int filesBefore = int(cacheFiles().size());

    for (const QString &bad : {QString(), QStringLiteral("*"), sha1Of(other).toUpper()})
        EXPECT_FALSE(wait(provider->deleteIndexedData(bad)));
    EXPECT_EQ(cacheFiles().size(), filesBefore);

    EXPECT_TRUE(wait(provider->deleteIndexedData(sha1Of(other))));
    EXPECT_EQ(movieRows(sha1Of(other)), 0);
    EXPECT_EQ(movieRows(hashOfSample()), 2);
    for (const QString &name : cacheFiles())
        EXPECT_FALSE(name.contains(sha1Of(other))) << name.toStdString();
    EXPECT_EQ(provider->currentHash(), hashOfSample()) << "another hash's data leaves the index alone";

    EXPECT_TRUE(wait(provider->deleteIndexedData(hashOfSample())));
    EXPECT_EQ(provider->state().status, IndexLoadStatus::idle) << "the current index goes with its data";
    EXPECT_TRUE(cacheFiles().isEmpty()) << cacheFiles().join(u' ').toStdString();
}

TEST_F(IndexProviderTest, DisposedProviderNotifiesNobody)
{
    int notifications = 0;
    QObject::connect(provider.get(), &LazyPlaylistIndex::changed, [&] { ++notifications; });
    provider->reportLoadStatus();
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(provider->loadStatusText(), QStringLiteral("Descargando lista…"));
    provider->dispose();
    wait(provider->loadFromString(samplePlaylist()));
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(provider->isDisposed());
}
