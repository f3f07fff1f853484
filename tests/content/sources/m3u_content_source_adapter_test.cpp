// How the M3U adapter words what the index made of a downloaded list, with an index
// whose outcome the test decides (failures the real index cannot be made to show on
// demand). The download itself comes from a loopback server. The whole road with the
// real index is tested with the playlist index.
#include "content/sources/m3u_content_source_adapter.h"

#include "content/network/http_fetcher.h"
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

// Plain ASCII without a byte-order mark, so the served bytes equal the UTF-8 form of the decoded
// text and hashOf(kList) is the hash to expect.
const QByteArray kList = "#EXTM3U\n#EXTINF:-1 group-title=\"Noticias\",Uno\nhttp://streams.example.com/1.ts\n";

// The content hash: SHA-1 of the text's UTF-8 form.
QString hashOf(const QByteArray &utf8)
{
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex());
}

// An index that ends every load in the state the test set.
class ScriptedIndex final : public PlaylistIndexSink {
public:
    QCoro::Task<QString> contentHash(QString body) override
    {
        // Counted so that a test can tell a hash the adapter brought along from one it asked the
        // index for.
        ++hashCalls;
        co_return hashOf(body.toUtf8());
    }
    QCoro::Task<> loadFromString(QString body) override
    {
        // Recorded before either failure is thrown, so bodies counts attempts, not successes. The
        // snapshot changes only at the end: after a failed load, snapshot() still gives what it
        // gave before.
        bodies << body;
        if (superseded)
            throw IndexSupersededError("superseded by a newer load");
        if (failure)
            throw std::runtime_error(failure);
        current = afterLoad;
        co_return;
    }
    QCoro::Task<> loadHashedBody(QString body, QString hash) override
    {
        // The three ways in run into one another: bytes go on to the hashed load, which goes on to
        // loadFromString. Whichever way the adapter picks, bodies gets one entry per load, while
        // givenHashes and utf8Bodies show which way it was.
        givenHashes << hash;
        return loadFromString(std::move(body));
    }
    QCoro::Task<> loadUtf8Body(QByteArray utf8, QString hash) override
    {
        utf8Bodies << utf8;
        return loadHashedBody(QString::fromUtf8(utf8), std::move(hash));
    }
    PlaylistIndexSnapshot snapshot() const override { return current; }

    PlaylistIndexSnapshot current;
    PlaylistIndexSnapshot afterLoad;
    const char *failure = nullptr;
    bool superseded = false;
    QStringList bodies;
    QStringList givenHashes; // the hashes the adapter handed over with the bodies
    QList<QByteArray> utf8Bodies; // the bodies handed over as UTF-8 bytes
    int hashCalls = 0;
};

// A free catalogue that adds nothing.
class NoFreeCatalog final : public FreeCatalogAppender {
public:
    // Together with the appenders that return the body unchanged, this makes the text and hash
    // that reach the index depend on the served list alone.
    bool isFreeCatalogUrl(const QString &) const override { return false; }
    QCoro::Task<std::optional<QString>> bundledM3u() const override { co_return std::nullopt; }
    QCoro::Task<QString> appendFreeCatalog(QString body, QString) const override { co_return body; }
    QCoro::Task<QByteArray> appendFreeCatalogUtf8(QByteArray body, QString) const override
    {
        co_return body;
    }
};

// Readiness, error text and total are set independently, so contradictory snapshots can be built,
// such as a ready index that still carries an error. Without a total the loaded count is 0.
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

struct Fixture {
    LoopbackServer server;
    std::shared_ptr<ScriptedIndex> index = std::make_shared<ScriptedIndex>();
    int releases = 0;
    // The index is shared with the adapter, so a test can script it before a load and inspect it
    // afterwards; it has to be declared before the adapter, whose initializer reads it. The
    // release callback holds this fixture's address, so a fixture must stay where it was built.
    M3uContentSourceAdapter adapter{{index, std::make_shared<NoFreeCatalog>(), nullptr, nullptr, [this] { ++releases; }}};

    Fixture() { server.on("GET", QStringLiteral("/list.m3u"), Reply::text(kList)); }
    ContentSourceProfile profile() const
    {
        ContentSourceProfile p;
        p.id = QStringLiteral("p1");
        p.m3uUrl = server.url(QStringLiteral("/list.m3u")).toString();
        return p;
    }
};

} // namespace

TEST(M3uContentSourceAdapter, AnIndexThatFailsOrHoldsNothingUsableIsEmpty)
{
    // The index's own text is used only when it is not ready. A ready index without a total counts
    // as unreadable; one with a total is judged by its sections, so a total of 3 with 0 live
    // entries still means no recognizable channels.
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
        const ContentSourceLoadResult result = tesk::testing::waitFor(f.adapter.load(f.profile()));
        EXPECT_EQ(result.state, ContentSourceLoadState::empty);
        EXPECT_EQ(result.message, c.message);
        // An unusable load hands back no hash, so a caller has none to store that would mark this
        // content as already loaded.
        EXPECT_FALSE(result.contentHash);
        EXPECT_FALSE(result.headerSample);
        EXPECT_EQ(f.index->bodies, QStringList{QString::fromUtf8(kList)});
        // The hash the adapter took, so that the index does not hash the body again;
        // the download's own, taken beside its decoding, so not the index's either.
        EXPECT_EQ(f.index->givenHashes, QStringList{hashOf(kList)});
        EXPECT_EQ(f.index->hashCalls, 0);
        // The release callback has run once although the load came to nothing: it does not wait
        // for the index to succeed.
        EXPECT_EQ(f.releases, 1);
    }
}

TEST(M3uContentSourceAdapter, AFailureOfTheIndexLoadItselfLeavesTheLoad)
{
    Fixture f;
    f.index->failure = "Índice timeout (72 bytes)";
    // An ordinary exception from the index is not turned into a result; it passes through the
    // awaited task, so a caller of load must be ready for it as well as for the failure states.
    EXPECT_THROW(tesk::testing::waitFor(f.adapter.load(f.profile())), std::runtime_error);
}

TEST(M3uContentSourceAdapter, ALoadANewerOneSupersededIsNeverASuccess)
{
    Fixture f;
    f.index->superseded = true;
    f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}}); // the newer load's index
    const ContentSourceLoadResult result = tesk::testing::waitFor(f.adapter.load(f.profile()));
    // Being superseded is the exception that does become a result: state error with a fixed
    // message and no content hash, where a runtime_error would leave the load.
    EXPECT_EQ(result.state, ContentSourceLoadState::error);
    EXPECT_EQ(result.message, QStringLiteral("Load superseded"));
    EXPECT_FALSE(result.contentHash);
}

TEST(M3uContentSourceAdapter, ASameHashWhoseIndexingFailsIsNotReportedAsSuccess)
{
    Fixture f;
    ContentSourceProfile cached = f.profile();
    // The hash matches the served list, but this index has loaded nothing yet. The match must not
    // cut the load short: the body is indexed all the same, and the outcome of that indexing
    // decides the state.
    cached.m3uCachedHash = hashOf(kList);
    f.index->afterLoad = indexed(false, QStringLiteral("sin espacio"), std::nullopt);
    const ContentSourceLoadResult result = tesk::testing::waitFor(f.adapter.load(cached));
    EXPECT_EQ(result.state, ContentSourceLoadState::empty);
    EXPECT_EQ(result.message, QStringLiteral("sin espacio"));
    EXPECT_EQ(f.index->bodies.size(), 1);
}

TEST(M3uContentSourceAdapter, ARefusedHandOffTouchesNeitherTheLibraryNorTheIndex)
{
    // The hand-off is asked for on two paths: a list with new content, and one whose hash is
    // already known but which the index does not hold.
    for (const bool sameHashOnEmptyIndex : {false, true}) {
        SCOPED_TRACE(sameHashOnEmptyIndex);
        Fixture f;
        ContentSourceProfile profile = f.profile();
        if (sameHashOnEmptyIndex)
            profile.m3uCachedHash = hashOf(kList);
        // A recognizable value: finding 4 in the callback shows that it is given the index's
        // snapshot as it stood before the load, and the single entry in seen shows that it is
        // asked once.
        f.index->current.switchCount = 4;
        QList<quint64> seen;
        const ContentSourceLoadResult refused = tesk::testing::waitFor(
            f.adapter.load(profile, [&seen](const PlaylistIndexSnapshot &index) {
                seen << index.switchCount;
                return false;
            }));
        EXPECT_EQ(refused.state, ContentSourceLoadState::error);
        EXPECT_EQ(refused.message, QStringLiteral("Playlist hand-off refused"));
        EXPECT_EQ(seen, QList<quint64>{4});
        // The refusal has to come before the first change. Handing over a body or running the
        // release callback earlier would already have disturbed what the caller wanted to keep.
        EXPECT_TRUE(f.index->bodies.isEmpty());
        EXPECT_EQ(f.releases, 0);

        f.index->afterLoad = indexed(true, std::nullopt, 1, {{ContentSection::live, 1}});
        // The same adapter and profile are used again, so this also shows that a refusal leaves
        // nothing behind that blocks a later load.
        const ContentSourceLoadResult accepted =
            tesk::testing::waitFor(f.adapter.load(profile, [](const PlaylistIndexSnapshot &) { return true; }));
        EXPECT_EQ(accepted.state, ContentSourceLoadState::success);
        EXPECT_EQ(f.index->bodies.size(), 1);
        // Content with a known hash is indexed without running the release callback; only the load
        // of new content runs it.
        EXPECT_EQ(f.releases, sameHashOnEmptyIndex ? 0 : 1);
    }
}

TEST(M3uContentSourceAdapter, AListThatIsItsTextsUtf8FormReachesTheIndexAsBytes)
{
    // The literal is split after \xB1 because the next letter, "a", is a hex digit and would be
    // read as part of the escape. The four-byte character takes two UTF-16 units in a QString, so
    // it tests the way through the decoded text as well.
    const QByteArray list = "#EXTM3U url-tvg=\"http://epg.example.com/g.xml\"\r\n"
                            "#EXTINF:-1 group-title=\"Noticias\",Se\xC3\xB1" "al \xF0\x9F\x98\x80\r\n"
                            "http://panel.example.com/u/p/1.ts\r\n";
    QByteArray malformed = list;
    // The lone byte FF is not valid UTF-8 and decodes to the replacement character, which encodes
    // as three bytes. The text's UTF-8 form therefore no longer equals what was served.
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

        const ContentSourceLoadResult result = tesk::testing::waitFor(f.adapter.load(profile));

        ASSERT_EQ(result.state, ContentSourceLoadState::success);
        const QString text = QString::fromUtf8(c.served);
        // Bytes may be passed on only where decoding and encoding again gives the same bytes.
        // Decoding drops a byte-order mark and replaces a bad byte, so those two lists go over as
        // text.
        EXPECT_EQ(f.index->utf8Bodies, c.asBytes ? QList<QByteArray>{c.served} : QList<QByteArray>{});
        EXPECT_EQ(f.index->bodies, QStringList{text});
        // The hash is that of the decoded text encoded again, not of the served bytes. With a
        // byte-order mark the two differ, yet the list hashes the same as it would without the
        // mark.
        EXPECT_EQ(f.index->givenHashes, QStringList{hashOf(text.toUtf8())});
        EXPECT_EQ(result.contentHash, hashOf(text.toUtf8()));
        EXPECT_EQ(result.headerSample, text);
        EXPECT_EQ(result.discoveredEpgUrl, QStringLiteral("http://epg.example.com/g.xml"));
    }
}
