// How a load of the M3U adapter, handed to the index by the loader, words what the
// index made of a downloaded list, with an index whose outcome the test decides
// (failures the real index cannot be made to show on demand). The download itself
// comes from a loopback server. The whole road with the real index is tested with the
// playlist index.
#include "content/sources/m3u_content_source_adapter.h"

#include "playlist/index/playlist_index_feed.h"
#include "playlist/scripted_index.h"

#include "catalog/repositories/content_locator.h"
#include "content/network/http_fetcher.h"
#include "content/sources/source_fixtures.h"
#include "support/scoped_preferences.h"
#include "support/loopback_server.h"
#include "support/qt_printing.h"
#include "support/wait.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tesk;
using tesk::testing::LoopbackServer;
using tesk::testing::Reply;

namespace {

// One live channel is enough here: what the index makes of it is set by each test, not read from
// this text.
const QByteArray kList = "#EXTM3U\n#EXTINF:-1 group-title=\"Noticias\",Uno\nhttp://streams.example.com/1.ts\n";

// The content hash: SHA-1 of the text's UTF-8 form.
QString hashOf(const QByteArray &utf8)
{
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex());
}

// Builds the index state a test wants to see after a load. The loaded count follows the total and
// is 0 when there is none, so "no manifest" and "a manifest of 0 entries" stay distinct in the
// total alone.
PlaylistIndexSnapshot indexed(bool ready, std::optional<QString> error, std::optional<qint64> total,
                              QHash<ContentSection, qint64> counts = {})
{
    PlaylistIndexSnapshot snapshot;
    snapshot.ready = ready;
    snapshot.errorMsg = std::move(error);
    snapshot.manifestTotal = total;
    snapshot.loadedCount = total.value_or(0);
    snapshot.sectionCounts = std::move(counts);
    return snapshot;
}

// Ties the adapter to a scripted index and a loopback server, and counts how often the library
// would be released. The free catalogue is left out, so the body indexed is the body served.
struct Fixture {
    LoopbackServer server;
    std::shared_ptr<tesk::testing::ScriptedIndex> index = std::make_shared<tesk::testing::ScriptedIndex>();
    int releases = 0;
    // The function reads the index's state when it is called, so a test can change it after
    // construction. The index has to be declared before the adapter, as members are initialized in
    // that order and this one copies the pointer.
    M3uContentSourceAdapter adapter{{[index = index] { return index->current; }, std::make_shared<tesk::testing::NoFreeCatalog>(),
                                     nullptr, nullptr}};

    Fixture() { server.on("GET", QStringLiteral("/list.m3u"), Reply::text(kList)); }
    // Loads as the loader does: the adapter downloads, the loader hands the body over
    // (under `guard` for a background load).
    ContentSourceLoadResult load(const ContentSourceProfile &p, std::optional<HandOffGuard> guard = std::nullopt)
    {
        const ContentSourceLoadResult loaded = tesk::testing::waitFor(adapter.load(p));
        // The release callback only counts here; a refused hand-off must leave the count at 0.
        return tesk::testing::waitFor(handToIndex(index->intake(), loaded, [this] { ++releases; }, guard));
    }
    ContentSourceProfile profile() const
    {
        ContentSourceProfile p;
        p.id = QStringLiteral("p1");
        p.m3uUrl = server.url(QStringLiteral("/list.m3u")).toString();
        return p;
    }
};

} // namespace

// The snapshot left after the load decides the message: a failed load shows its own text or a
// general one, and a ready index without usable entries says that no channels were recognized.
TEST(M3uContentSourceAdapter, AnIndexThatFailsOrHoldsNothingUsableIsEmpty)
{
    // Two rows guard against reading one field alone: an index that is ready with total 0 ignores
    // the older text "viejo", and a total of 3 with 0 live entries in the section counts still
    // means nothing usable.
    const struct Case {
        const char *what;
        PlaylistIndexSnapshot afterLoad;
        QString message;
    } cases[] = {
        {"load failed with a text", indexed(false, QStringLiteral("disco lleno"), std::nullopt), QStringLiteral("disco lleno")},
        {"load failed without a text", indexed(false, std::nullopt, std::nullopt), QStringLiteral("No se pudo leer la lista M3U")},
        {"ready without a manifest", indexed(true, std::nullopt, std::nullopt), QStringLiteral("No se pudo leer la lista M3U")},
        {"an old failure text on a ready index is not used", indexed(true, QStringLiteral("viejo"), 0),
         QStringLiteral("La lista M3U no tiene canales reconocibles")},
        {"a total but no section counts", indexed(true, std::nullopt, 3, {{ContentSection::live, 0}}),
         QStringLiteral("La lista M3U no tiene canales reconocibles")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.index->afterLoad = c.afterLoad;
        const ContentSourceLoadResult result = f.load(f.profile());
        EXPECT_EQ(result.state, ContentSourceLoadState::empty);
        EXPECT_EQ(result.message, c.message);
        // Without a hash in the result there is nothing that could later pass for cached content
        // of a list that was not usable.
        EXPECT_FALSE(result.contentHash);
        EXPECT_FALSE(result.headerSample);
        EXPECT_EQ(f.index->bodies, QStringList{QString::fromUtf8(kList)});
        // The hash the adapter took, so that the index does not hash the body again:
        // the download's own, taken beside its decoding.
        EXPECT_EQ(f.index->givenHashes, QStringList{hashOf(kList)});
        // The library had to go before the outcome was known, so it is released even though the
        // indexing came to nothing.
        EXPECT_EQ(f.releases, 1);
    }
}

// An exception thrown by the index load is not turned into a result with an error state; it
// reaches whoever awaits the load, who has to catch it.
TEST(M3uContentSourceAdapter, AFailureOfTheIndexLoadItselfLeavesTheLoad)
{
    Fixture f;
    f.index->failure = "Índice timeout (72 bytes)";
    EXPECT_THROW(f.load(f.profile()), std::runtime_error);
}

// The snapshot alone would look like a success with one live channel, but it belongs to the newer
// load. The result must therefore be an error and carry no hash, or that index would be credited
// to this list.
TEST(M3uContentSourceAdapter, ALoadANewerOneSupersededIsNeverASuccess)
{
    Fixture f;
    f.index->superseded = true;
    f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}}); // the newer load's index
    const ContentSourceLoadResult result = f.load(f.profile());
    EXPECT_EQ(result.state, ContentSourceLoadState::error);
    EXPECT_EQ(result.message, QStringLiteral("Load superseded"));
    EXPECT_FALSE(result.contentHash);
}

// An equal hash says only that the text is unchanged, not that the index holds it. Here the index
// holds nothing, so the body is handed over all the same and the failure of that load decides the
// result.
TEST(M3uContentSourceAdapter, ASameHashWhoseIndexingFailsIsNotReportedAsSuccess)
{
    Fixture f;
    ContentSourceProfile cached = f.profile();
    cached.m3uCachedHash = hashOf(kList);
    f.index->afterLoad = indexed(false, QStringLiteral("sin espacio"), std::nullopt);
    const ContentSourceLoadResult result = f.load(cached);
    EXPECT_EQ(result.state, ContentSourceLoadState::empty);
    EXPECT_EQ(result.message, QStringLiteral("sin espacio"));
    EXPECT_EQ(f.index->bodies.size(), 1);
}

// A guard names the source and the switch count seen when the load began. With the index at count
// 4, a guard of 3 is refused before anything is released or loaded, and a guard of 4 goes through.
TEST(M3uContentSourceAdapter, ARefusedHandOffTouchesNeitherTheLibraryNorTheIndex)
{
    for (const bool sameHashOnEmptyIndex : {false, true}) {
        SCOPED_TRACE(sameHashOnEmptyIndex);
        Fixture f;
        ContentSourceProfile profile = f.profile();
        if (sameHashOnEmptyIndex)
            profile.m3uCachedHash = hashOf(kList);
        f.index->current.switchCount = 4;
        // The source is the same in both attempts, so only the switch count can cause the refusal.
        f.index->current.activeSourceId = profile.id;
        // The index was switched since the load began.
        const ContentSourceLoadResult refused = f.load(profile, HandOffGuard{profile.id, 3});
        EXPECT_EQ(refused.state, ContentSourceLoadState::error);
        EXPECT_EQ(refused.message, QStringLiteral("Playlist hand-off refused"));
        EXPECT_TRUE(f.index->bodies.isEmpty());
        EXPECT_EQ(f.releases, 0);

        f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}});
        const ContentSourceLoadResult accepted = f.load(profile, HandOffGuard{profile.id, 4});
        EXPECT_EQ(accepted.state, ContentSourceLoadState::success);
        EXPECT_EQ(f.index->bodies.size(), 1);
        // The library is released only for a changed body; a body whose hash equals the cached one
        // fills the empty index and leaves the library in place.
        EXPECT_EQ(f.releases, sameHashOnEmptyIndex ? 0 : 1);
    }
}

// The bytes are passed on only if decoding and encoding them again would give the same bytes;
// otherwise the index gets the decoded text.
TEST(M3uContentSourceAdapter, AListThatIsItsTextsUtf8FormReachesTheIndexAsBytes)
{
    // The literal is split after the "ñ" because a hex escape takes in all hex digits that follow,
    // and the "a" of "al" would be read as one.
    const QByteArray list = "#EXTM3U url-tvg=\"http://epg.example.com/g.xml\"\r\n"
                            "#EXTINF:-1 group-title=\"Noticias\",Se\xC3\xB1" "al \xF0\x9F\x98\x80\r\n"
                            "http://panel.example.com/u/p/1.ts\r\n";
    QByteArray malformed = list;
    // Puts a lone 0xFF, which cannot occur in valid UTF-8, in place of the two bytes of "ñ".
    malformed.replace("Se\xC3\xB1", "Se\xFF");
    const struct Case {
        const char *what;
        QByteArray served;
        bool asBytes;
    } cases[] = {
        {"non-ASCII text, CRLF lines", list, true},
        {"a byte-order mark", "\xEF\xBB\xBF" + list, false},
        {"a malformed byte", malformed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.server.on("GET", QStringLiteral("/other.m3u"), Reply::text(c.served));
        ContentSourceProfile profile = f.profile();
        profile.m3uUrl = f.server.url(QStringLiteral("/other.m3u")).toString();
        f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}});

        const ContentSourceLoadResult result = f.load(profile);

        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        const QString text = QString::fromUtf8(c.served);
        // An empty list here means that the body came as text.
        EXPECT_EQ(f.index->utf8Bodies, c.asBytes ? QList<QByteArray>{c.served} : QList<QByteArray>{});
        EXPECT_EQ(f.index->bodies, QStringList{text});
        // The hash is that of the decoded text written as UTF-8, not of the served bytes. For the
        // list with a byte-order mark the two differ, since decoding drops the mark.
        EXPECT_EQ(f.index->givenHashes, QStringList{hashOf(text.toUtf8())});
        EXPECT_EQ(result.contentHash, hashOf(text.toUtf8()));
        EXPECT_EQ(result.headerSample, text);
        EXPECT_EQ(result.discoveredEpgUrl, QStringLiteral("http://epg.example.com/g.xml"));
    }
}

// The library the content locator holds is dropped before the index takes a new list.
TEST(ContentLocatorTest, AnM3uLoadOfAChangedBodyReleasesTheLibrary)
{
    tesk::testing::ScopedPreferences preferences;
    Fixture f;
    f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}});
    ContentLibrary library;
    // Puts a real group with one channel into the locator, so that there is an active library to
    // lose.
    library.ch << ContentGroup{QStringLiteral("g1"), QStringLiteral("Noticias"), {}, {std::make_shared<ChannelItem>()}};
    ContentLocator::instance().activatePlaylistLibrary(library);
    // The two steps are called directly because the fixture's own load passes a callback that only
    // counts, while this test needs the locator's real release.
    const ContentSourceLoadResult loaded = tesk::testing::waitFor(f.adapter.load(f.profile()));
    tesk::testing::waitFor(handToIndex(f.index->intake(), loaded,
                                       [] { ContentLocator::instance().releaseHeavyLibraryBeforeRebuild(); }));
    EXPECT_FALSE(ContentLocator::instance().hasActiveLibrary());
    // The locator is shared by the whole process, so it is put back for the tests that follow.
    ContentLocator::instance().resetToMock();
}
