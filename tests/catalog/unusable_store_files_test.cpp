// The catalogue's SQLite stores over a file they cannot use (noise, a file cut short, a
// later build's layout): each keeps the file aside, starts empty and works again. They
// are caches rebuilt from the lists, so the user is not told.
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "platform/async/clock.h"
#include "platform/notices/user_notices.h"
#include "support/unusable_database.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

const QString kHash = QString(40, QLatin1Char('a'));

M3UEntryList twoFilms()
{
    M3UEntryList films;
    for (int i = 0; i < 2; ++i) {
        M3UEntry film;
        film.name = QStringLiteral("Film %1 (2001)").arg(i);
        film.group = QStringLiteral("Cine");
        film.url = QStringLiteral("http://h/u/p/%1.mp4").arg(i);
        film.section = ContentSection::movies;
        film.index = i;
        films.append(film);
    }
    return films;
}

ContentLibrary oneChannelLibrary()
{
    auto item = std::make_shared<ChannelItem>();
    item->id = QStringLiteral("c1");
    item->title = QStringLiteral("Canal");
    ContentGroup group;
    group.id = QStringLiteral("g1");
    group.title = QStringLiteral("Noticias");
    group.items.append(item);
    ContentLibrary library;
    library.ch.append(group);
    return library;
}

// Writes through the store and reads back: true when the store works.
bool catalogStoreWorks(const QString &folder)
{
    CatalogEntryStore store(folder);
    ScopedManualClock clock;
    QCoro::Task<bool> write = store.writeSection(kHash, ContentSection::movies, twoFilms());
    // The pause after each batch runs out on virtual time.
    while (!write.isReady()) {
        clock->advance(CatalogEntryStore::kWritePauseMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return tesk::testing::wait(std::move(write)) && tesk::testing::wait(store.hasSection(kHash, ContentSection::movies))
           && tesk::testing::wait(store.pageAll({kHash}, {})).size() == 2;
}

bool mirrorWorks(const QString &folder)
{
    LibraryMirrorStore mirror(folder);
    tesk::testing::wait(mirror.indexLibrary(QStringLiteral("source"), oneChannelLibrary(), kHash));
    const std::optional<ContentLibrary> rebuilt = tesk::testing::wait(mirror.buildFull(QStringLiteral("source")));
    return tesk::testing::wait(mirror.hasIndex(QStringLiteral("source"), kHash)) && rebuilt && rebuilt->ch.size() == 1;
}

struct Store {
    const char *fileName;
    bool (*works)(const QString &folder);
};

} // namespace

TEST(UnusableStoreFiles, EachCatalogueStoreKeepsTheFileAsideAndStartsEmptyWithoutTellingTheUser)
{
    const Store stores[] = {{CatalogEntryStore::kFileName, &catalogStoreWorks},
                            {LibraryMirrorStore::kFileName, &mirrorWorks}};
    for (const Store &store : stores) {
        for (const UnusableDatabase kind : kUnusableDatabases) {
            SCOPED_TRACE(std::string(store.fileName) + ", " + nameOf(kind));
            UserNotices::resetForTesting();
            QTemporaryDir folder;
            const QString fileName = QString::fromLatin1(store.fileName);
            ASSERT_TRUE(writeUnusableDatabase(kind, folder.filePath(fileName)));
            EXPECT_TRUE(store.works(folder.path()));
            // A second start finds the new file and leaves it in place.
            EXPECT_TRUE(store.works(folder.path()));
            const QStringList kept = keptAside(folder.path(), fileName);
            ASSERT_EQ(kept.size(), 1);
            if (kind == UnusableDatabase::NewerSchema) {
                EXPECT_TRUE(isTheNewerDatabase(folder.filePath(kept.first())));
            }
            EXPECT_EQ(UserNotices::waitingCount(), 0);
        }
    }
}
