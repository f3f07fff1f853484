// Where the index reads a section's entries from (the stored body file or the body in
// memory, whole or only the section's own lines) and that the reading never runs on
// the thread that drives the index.
#include "playlist/index_test_support.h"

#include "playlist/parser/section_parser.h"
#include "platform/async/async.h"
#include "support/full_disk.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>

#include <atomic>

using namespace tesk;
using namespace tesk::testing;

namespace {

constexpr ContentSection kLive = ContentSection::live;

// What the section parses of one provider were given, and on which threads they ran.
struct ParsesSeen {
    QMutex lock;
    QStringList sources; // "file runs", "file whole", "body runs" or "body whole"
    QList<QThread *> threads;
    // Held: a parse tells it started and waits until it may go on.
    std::atomic<bool> hold = false;
    QSemaphore started;
    QSemaphore go;
};

// 7,000 comment lines stand between a channel and a film, in no section's run: read
// on this thread they would give the event loop a turn.
QString paddedPlaylist()
{
    QString body = samplePlaylist();
    for (int line = 0; line < 7000; ++line)
        body += QStringLiteral("# comment\n");
    body += m3uEntry(QStringLiteral("ESTRENOS 2024"), QStringLiteral("Otra (2020)"), QStringLiteral("http://srv/m/12"));
    body += m3uEntry(QStringLiteral("Noticias"), QStringLiteral("Canal Tres"), QStringLiteral("http://srv/u/p/3"));
    return body;
}

// Another body whose channels stand elsewhere: its runs read in the file of the padded
// playlist would find other lines.
QString otherPlaylist()
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 40; ++i)
        body += m3uEntry(QStringLiteral("Radio FM"), QStringLiteral("Radio %1").arg(i),
                         QStringLiteral("http://r/%1").arg(i));
    body += m3uEntry(QStringLiteral("Deportes"), QStringLiteral("Canal Diez"), QStringLiteral("http://srv/d/10"));
    return body;
}

QStringList liveTexts(const LazyPlaylistIndex &index)
{
    QStringList texts;
    for (const M3UEntry &entry : index.sections().value(kLive))
        texts << QString::number(entry.index) + u' ' + entry.name + u' ' + entry.url;
    return texts;
}

// Overwrites every byte of the stored body file that lies outside the lines of its
// entries (the comment lines) with bytes that are no UTF-8: reading any of them fails.
void spoilTheCommentLines(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const QByteArray comment = "# comment\n";
    qsizetype at = bytes.indexOf(comment);
    ASSERT_GE(at, 0);
    int spoilt = 0;
    for (; at >= 0; at = bytes.indexOf(comment, at + comment.size())) {
        std::fill(bytes.begin() + at + 1, bytes.begin() + at + comment.size() - 1, char(0xFF));
        ++spoilt;
    }
    ASSERT_EQ(spoilt, 7000);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

struct SourceCase {
    const char *name;
    bool writableCache;
    bool warmStart;         // a provider of its own opens the stored manifest
    bool otherBodyScanned;  // ... after it scanned another body
    const char *source;     // what the parse is given
};

class IndexSectionSourceTest : public IndexProviderTest {
protected:
    std::unique_ptr<LazyPlaylistIndex> watchedProvider(std::shared_ptr<ParsesSeen> seen)
    {
        LazyPlaylistIndex::Services services{sql.get(), &registry, mirror.get()};
        services.parseSection = [seen](const SectionSource &source) {
            {
                QMutexLocker locker(&seen->lock);
                seen->sources << (!source.path.isEmpty()   ? QStringLiteral("file ")
                                  : source.utf8.isNull() ? QStringLiteral("body ")
                                                         : QStringLiteral("UTF-8 body "))
                                     + (source.runs ? QStringLiteral("runs") : QStringLiteral("whole"));
                seen->threads << QThread::currentThread();
            }
            // Never held on the thread that drives the index: nothing would let it go.
            if (seen->hold && QThread::currentThread() != QCoreApplication::instance()->thread()) {
                seen->started.release();
                seen->go.acquire();
            }
            return parseSection(source);
        };
        return std::make_unique<LazyPlaylistIndex>(std::move(services));
    }

    // Each case starts from a cache without the body's files, writable or not.
    void startCase(const QString &hash, bool writableCache)
    {
        settle();
        LazySectionCache::setDirectory(cacheDir);
        wait(LazySectionCache::deleteForHash(hash));
        if (!writableCache)
            blockTheCache();
    }

    // A cache folder that cannot be made (its parent is a file): the body stays in memory.
    void blockTheCache()
    {
        QFile blocker(root.path() + QStringLiteral("/blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LazySectionCache::setDirectory(blocker.fileName() + QStringLiteral("/cache"));
    }
};

} // namespace

TEST_F(IndexSectionSourceTest, ASectionIsReadInAWorkerFromTheRightLines)
{
    const SourceCase cases[] = {
        {"after its scan, from the stored body file", true, false, false, "file runs"},
        // Held as its UTF-8 bytes while it waits for its file: half the memory of its text.
        {"after its scan, from the body in memory", false, false, false, "UTF-8 body runs"},
        {"a start from the stored manifest", true, true, false, "file whole"},
        {"a start from the stored manifest after another body's scan", true, true, true, "file whole"},
    };
    const QString body = paddedPlaylist();
    const QString hash = sha1Of(body);
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(c.name);
        startCase(hash, c.writableCache);

        auto seen = std::make_shared<ParsesSeen>();
        provider = watchedProvider(seen);
        if (c.warmStart) {
            auto first = makeProvider();
            wait(first->loadFromString(body));
            settle(*first);
            if (c.otherBodyScanned) {
                wait(provider->loadFromString(otherPlaylist()));
                settle();
                provider->resetForPlaylistSwitch();
            }
            ASSERT_TRUE(drive(provider->tryLoadFromDiskCache(hash)));
        } else {
            wait(provider->loadFromString(body));
            settle();
            if (c.writableCache) {
                ASSERT_FALSE(provider->rawBody().has_value()) << "read from the stored body file";
                // Only the channels' own lines may be read.
                spoilTheCommentLines(LazySectionCache::rawBodyPath(hash));
            } else {
                ASSERT_TRUE(provider->rawBody().has_value()) << "read from the body in memory";
            }
        }
        ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);

        const quint64 yieldsBefore = yieldCount();
        const QThread *here = QThread::currentThread();
        wait(provider->loadSection(kLive));
        ASSERT_TRUE(provider->isSectionReady(kLive)) << provider->sectionError(kLive).value_or(QString()).toStdString();
        EXPECT_EQ(liveTexts(*provider), (QStringList{"0 Canal Uno HD http://srv/u/p/1", "6 Canal Dos http://srv/u/p/2",
                                                     "8 Canal Tres http://srv/u/p/3"}));
        QMutexLocker locker(&seen->lock);
        EXPECT_EQ(seen->sources, QStringList{QString::fromLatin1(c.source)});
        ASSERT_EQ(seen->threads.size(), 1);
        EXPECT_NE(seen->threads[0], here) << "the parse ran on the thread of the index";
        EXPECT_EQ(yieldCount(), yieldsBefore) << "no line was read here in slices";
    }
}

// The home asks for its sections as soon as the index is ready, while the body's file
// is still being written: the section waits for the file and reads it, rather than
// reading the body's bytes, which would then stay in memory beside its entries.
TEST_F(IndexSectionSourceTest, ASectionAskedForWhileItsBodyIsWrittenReadsTheWrittenFile)
{
    const QString body = paddedPlaylist();
    const QString hash = sha1Of(body);
    auto seen = std::make_shared<ParsesSeen>();
    provider = watchedProvider(seen);
    HeldSyncs held(cacheDir, QFileInfo(LazySectionCache::rawBodyPath(hash)).fileName());
    wait(provider->loadFromString(body));
    ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
    ASSERT_TRUE(pumpUntil([&] { return held.waiting() > 0; })) << "the body's file is written";

    const int timersBefore = clock->pendingCount();
    auto loading = provider->loadSection(kLive);
    // Either the section is read at once (from the bytes: its file is not there yet), or
    // it waits for the file, for a few seconds at most (a timer of the clock).
    ASSERT_TRUE(pumpUntil([&] {
        QMutexLocker locker(&seen->lock);
        return !seen->sources.isEmpty() || clock->pendingCount() > timersBefore;
    }));
    {
        QMutexLocker locker(&seen->lock);
        EXPECT_EQ(seen->sources, QStringList()) << "read before its file was written";
    }
    held.release();
    wait(std::move(loading));
    ASSERT_TRUE(provider->isSectionReady(kLive));
    EXPECT_EQ(liveTexts(*provider), (QStringList{"0 Canal Uno HD http://srv/u/p/1", "6 Canal Dos http://srv/u/p/2",
                                                 "8 Canal Tres http://srv/u/p/3"}));
    QMutexLocker locker(&seen->lock);
    EXPECT_EQ(seen->sources, QStringList{QStringLiteral("file runs")});
}

// A section parsed for an index given up meanwhile never lands in the next one, even
// when that one is the same stored manifest opened again.
TEST_F(IndexSectionSourceTest, ASectionParsedForAnIndexGivenUpIsDropped)
{
    const QString body = paddedPlaylist();
    const QString hash = sha1Of(body);
    wait(provider->loadFromString(body));
    settle();
    auto seen = std::make_shared<ParsesSeen>();
    provider = watchedProvider(seen);
    ASSERT_TRUE(drive(provider->tryLoadFromDiskCache(hash)));

    seen->hold = true;
    auto loading = provider->loadSection(kLive);
    ASSERT_TRUE(pumpUntil([&] { return seen->started.available() > 0; }));
    provider->resetForPlaylistSwitch();
    ASSERT_TRUE(drive(provider->tryLoadFromDiskCache(hash)));
    seen->go.release();
    wait(std::move(loading));
    EXPECT_FALSE(provider->isSectionReady(kLive));
    EXPECT_FALSE(provider->isSectionLoading(kLive));
    EXPECT_TRUE(provider->sections().value(kLive).isEmpty());

    // The new index parses the section itself.
    seen->hold = false;
    wait(provider->loadSection(kLive));
    EXPECT_EQ(provider->sections().value(kLive).size(), 3);
    settle();
}

namespace {

// Group titles beyond ASCII and a tagged one; the entries of a group side by side and
// apart, and an entry of no group.
QString titledPlaylist()
{
    const std::pair<const char *, const char *> entries[] = {
        {"Noticias ᴴᴰ", "Canal Uno"},   {"Noticias ᴴᴰ", "Canal Dos"},          {"Новости", "Первый канал"},
        {"新闻频道", "新闻一台"},         {"Noticias ᴴᴰ", "Canal Tres"},         {"Deportes Ñandú", "Gol Ñandú"},
        {"ESTRENOS 2024", "Película Ñandú (2024)"}, {"SERIES NETFLIX", "Casa S01E01"}, {"SERIES NETFLIX", "Casa S01E02"},
        {"Radio FM", "Radio Sol"},      {"Новости", "Второй канал"},           {"", "Sin grupo"},
    };
    QString body = QStringLiteral("#EXTM3U\n");
    int number = 0;
    for (const auto &[group, name] : entries)
        body += m3uEntry(QString::fromUtf8(group), QString::fromUtf8(name), QStringLiteral("http://srv/t/%1").arg(++number));
    return body;
}

struct SharingCase {
    const char *name;
    bool writableCache;
    bool warmStart;         // a provider of its own opens the stored manifest
    const char *unlisted;   // a title the stored manifest lacks (a stale one), or none
};

} // namespace

// The manifest holds each section's group titles for as long as the list is loaded:
// a section's entries share its strings rather than holding the same titles again,
// and read exactly as the body's own parse reads them.
TEST_F(IndexSectionSourceTest, ASectionsGroupsShareTheManifestsTitles)
{
    const SharingCase cases[] = {
        {"after its scan, from the stored body file", true, false, nullptr},
        {"after its scan, from the body in memory", false, false, nullptr},
        {"a start from the stored manifest", true, true, nullptr},
        {"a start from a stored manifest that lacks a title", true, true, "Новости"},
    };
    const QString body = titledPlaylist();
    const QString hash = sha1Of(body);
    const QStringList everyTitle{"Deportes Ñandú", "ESTRENOS 2024", "Noticias ᴴᴰ", "Radio FM", "SERIES NETFLIX",
                                 "Новости", "新闻频道"};
    for (const SharingCase &c : cases) {
        SCOPED_TRACE(c.name);
        startCase(hash, c.writableCache);
        const QString unlisted = QString::fromUtf8(c.unlisted);

        provider = makeProvider();
        if (c.warmStart) {
            auto first = makeProvider();
            wait(first->loadFromString(body));
            settle(*first);
            if (c.unlisted) {
                std::optional<PlaylistManifest> stale = wait(LazySectionCache::loadManifestOf(hash));
                ASSERT_TRUE(stale.has_value());
                for (ContentSection section : kAllContentSections)
                    stale->groups[section].removeAll(unlisted);
                wait(LazySectionCache::saveManifest(*stale));
            }
            ASSERT_TRUE(drive(provider->tryLoadFromDiskCache(hash)));
        } else {
            wait(provider->loadFromString(body));
            settle();
        }
        ASSERT_EQ(provider->state().status, IndexLoadStatus::ready);
        ASSERT_TRUE(provider->manifest().has_value());
        // Taken before the sections load: a section may heal the manifest.
        const PlaylistManifest manifest = *provider->manifest();

        QStringList sharedTitles;
        int unlistedEntries = 0;
        for (ContentSection section : kAllContentSections) {
            SCOPED_TRACE(contentSectionName(section).toStdString());
            wait(provider->loadSection(section));
            ASSERT_TRUE(provider->isSectionReady(section));
            const M3UEntryList entries = provider->sections().value(section);
            EXPECT_EQ(describe(entries), describe(parseSectionFromM3U(SectionParseArgs{body, section})));
            const QStringList titles = manifest.groups.value(section);
            for (const M3UEntry &entry : entries) {
                if (entry.group.isEmpty())
                    continue;
                const qsizetype listed = titles.indexOf(entry.group);
                if (listed < 0) {
                    EXPECT_EQ(entry.group, unlisted);
                    ++unlistedEntries;
                    continue;
                }
                EXPECT_EQ(entry.group.constData(), titles[listed].constData()) << entry.group.toStdString();
                sharedTitles << entry.group;
            }
        }
        sharedTitles.removeDuplicates();
        sharedTitles.sort();
        QStringList expectedShared = everyTitle;
        expectedShared.removeAll(unlisted);
        EXPECT_EQ(sharedTitles, expectedShared);
        EXPECT_EQ(unlistedEntries, c.unlisted ? 2 : 0);
    }
}
