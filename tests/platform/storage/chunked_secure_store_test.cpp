/*
 * Tests a store that keeps long secrets in a service with small entries by cutting them into
 * parts. A value that fits is kept under its own key; a longer one becomes parts named key#a0,
 * key#a1 and so on, or key#b0 onwards in the other set, with a header under the key giving the
 * count and the set. Harness and FakeEntries share one FakeService, so a test can inspect, damage
 * or refuse entries behind the store's back. Many tests look at the entries left as well as the
 * answers, since a correct read alone would not reveal stale parts.
 */
#include "platform/async/async.h"
#include "platform/storage/chunked_secure_store.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tesk::ChunkedSecureStore;
using tesk::SecretEntries;
using tesk::SecureStoreResult;
using Status = SecureStoreResult::Status;

namespace {

// A secret service in memory with the limits of the strictest real one: entries
// above 2,560 UTF-8 bytes are refused. Every call first gives the event loop a
// turn, like a real service answering over IPC, so concurrent calls interleave.
struct FakeService {
    enum class Op { Read, Write, Remove };
    QMap<QString, QString> entries;
    bool available = true;
    // The Windows credential store reports removing a missing entry as "not found";
    // the Secret Service reports success.
    bool missingRemoveIsNotFound = false;
    // Makes a call fail (status Failed) when it returns true.
    std::function<bool(Op, const QString &key)> failWhen;
    int calls = 0;
};

class FakeEntries final : public SecretEntries {
public:
    explicit FakeEntries(std::shared_ptr<FakeService> service) : m_service(std::move(service)) {}

    QCoro::Task<SecureStoreResult> readEntry(QString key) override
    {
        // begin() yields an answer only when the call must be refused; an empty optional means go
        // on to the map.
        if (auto refused = co_await begin(FakeService::Op::Read, key))
            co_return *refused;
        auto it = m_service->entries.constFind(key);
        if (it == m_service->entries.constEnd())
            co_return SecureStoreResult::notFound();
        co_return SecureStoreResult::success(*it);
    }

    QCoro::Task<SecureStoreResult> writeEntry(QString key, QString value) override
    {
        if (auto refused = co_await begin(FakeService::Op::Write, key))
            co_return *refused;
        // The store's own limit is lower, 2000 bytes by the size cases below, so a part cut above
        // 2560 makes the write fail instead of passing unnoticed.
        if (value.toUtf8().size() > 2560)
            co_return SecureStoreResult::failure(Status::Failed, QStringLiteral("entry too large"));
        m_service->entries.insert(key, value);
        co_return SecureStoreResult::success();
    }

    QCoro::Task<SecureStoreResult> removeEntry(QString key) override
    {
        if (auto refused = co_await begin(FakeService::Op::Remove, key))
            co_return *refused;
        // QMap::remove gives the number of entries removed, so 0 means the key was missing; the
        // flag then picks which real service's answer to imitate.
        if (!m_service->entries.remove(key) && m_service->missingRemoveIsNotFound)
            co_return SecureStoreResult::notFound();
        co_return SecureStoreResult::success();
    }

private:
    // Common start of the three operations. The key is taken by value because the coroutine
    // suspends before using it, and a reference could outlive its string.
    QCoro::Task<std::optional<SecureStoreResult>> begin(FakeService::Op op, QString key)
    {
        co_await tesk::yieldToEventLoop();
        ++m_service->calls;
        // Checked after the event loop's turn, so a flag changed while the call was waiting
        // counts. An unavailable service answers Unavailable even if failWhen would also match.
        if (!m_service->available)
            co_return SecureStoreResult::failure(Status::Unavailable, QStringLiteral("no secret service"));
        if (m_service->failWhen && m_service->failWhen(op, key))
            co_return SecureStoreResult::failure(Status::Failed, QStringLiteral("service refused"));
        co_return std::nullopt;
    }

    std::shared_ptr<FakeService> m_service;
};

// Each helper runs the event loop until its task ends, so calls made through them follow one
// another; the test of overlapping calls uses the store directly instead. The service must stay
// declared before the store, whose initialiser passes it on.
struct Harness {
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    ChunkedSecureStore store{std::make_unique<FakeEntries>(service)};

    SecureStoreResult read(const QString &key) { return QCoro::waitFor(store.read(key)); }
    SecureStoreResult write(const QString &key, const QString &value) { return QCoro::waitFor(store.write(key, value)); }
    SecureStoreResult remove(const QString &key) { return QCoro::waitFor(store.remove(key)); }
};

// A JSON-like text of at least `bytes` UTF-8 bytes with a recognisable start.
QString jsonOf(int bytes, const QString &tag = QStringLiteral("v"))
{
    QString text = QStringLiteral("{\"tag\":\"%1\",\"items\":[").arg(tag);
    // The size is tested before each item is added, so the text overshoots by at most one item and
    // the ending. With an ASCII tag every character is one byte: jsonOf(5000) is a little over
    // 5000 bytes and needs three parts of up to 2000.
    for (int i = 0; text.toUtf8().size() < bytes; ++i)
        text += QStringLiteral("{\"id\":%1,\"user\":\"usuario-%1\",\"pass\":\"clave-%1\"},").arg(i);
    // The empty object follows the last item's comma and keeps the text valid JSON.
    text += QStringLiteral("{}]}");
    return text;
}

// Number of parts a value of `bytes` UTF-8 bytes (cut on code points) needs.
int partsFor(const QString &value)
{
    return int(ChunkedSecureStore::splitUtf8(value, ChunkedSecureStore::kMaxEntryBytes).size());
}

// Expects the service to hold nothing but this key: one entry when parts is 0, else the header
// plus the parts, so three parts make four entries. A stale part raises the count, and a foreign
// key fails the prefix check.
void expectOnlyCurrentEntries(const FakeService &service, const QString &key, int parts)
{
    for (const QString &stored : service.entries.keys())
        if (stored != key) {
            EXPECT_TRUE(stored.startsWith(key + u'#')) << stored.toStdString();
        }
    EXPECT_EQ(service.entries.size(), parts == 0 ? 1 : 1 + parts);
    for (const QString &stored : service.entries)
        EXPECT_LE(stored.toUtf8().size(), ChunkedSecureStore::kMaxEntryBytes);
}

} // namespace

TEST(ChunkedSecureStoreSplit, PiecesStayWithinTheLimitAndOnCodePoints)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBA"); // 4 bytes, a surrogate pair in UTF-16
    const struct {
        QString text;
        int maxBytes;
        int pieces;
    } cases[] = {
        {QString(), 4, 0},
        {QStringLiteral("abcd"), 4, 1},
        {QStringLiteral("abcde"), 4, 2},
        {QString::fromUtf8("a\xC3\xA9\xC3\xA9"), 4, 2},           // "aé" fits 3 bytes, the next é would split
        {QStringLiteral("ab") + emoji + QStringLiteral("c"), 5, 2}, // the emoji moves whole to piece 2
        {emoji.repeated(3), 4, 3},
        {QString::fromUtf8("\xE2\x82\xAC").repeated(700), 2000, 2}, // 3-byte euro signs: 666 fit in 2000 bytes
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        const QStringList pieces = ChunkedSecureStore::splitUtf8(c.text, c.maxBytes);
        EXPECT_EQ(pieces.size(), c.pieces);
        // Joining must give the text back exactly, so no character is lost or doubled at a cut.
        EXPECT_EQ(pieces.join(QString()), c.text);
        for (const QString &piece : pieces) {
            EXPECT_FALSE(piece.isEmpty());
            EXPECT_LE(piece.toUtf8().size(), c.maxBytes);
            // Decoding bytes cut inside a multi-byte sequence would give U+FFFD, which none of the
            // inputs contain.
            EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter));
        }
    }
}

TEST(ChunkedSecureStore, RoundTripsValuesOfEverySize)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBA");
    // With 2000 bytes to an entry, 2001 split into 2000 and 1. In the code point case 1999 bytes
    // plus a two-byte é make 2001, so the é opens the second part. 1500 emoji of 4 bytes are 6000
    // bytes, hence three parts. The 18-byte text that looks like a header still gets a part and a
    // real header, or a read would take it for one.
    const struct {
        const char *name;
        QString value;
        int parts; // 0: stored whole under the key
    } cases[] = {
        {"empty", QString(), 0},
        {"short", QStringLiteral("s3cr3t"), 0},
        {"exactly one entry", QString(2000, u'x'), 0},
        {"one byte over", QString(2001, u'x'), 2},
        {"long JSON", jsonOf(2600), 2},
        {"code point on the cut", QString(1999, u'x') + QString::fromUtf8("\xC3\xA9") + QString(10, u'y'), 2},
        {"surrogate pairs", emoji.repeated(1500), 3},
        {"looks like a header", QStringLiteral("tesk-chunks:v1:3:a"), 1},
        {"ten parts", jsonOf(19500), 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_EQ(h.write(QStringLiteral("k"), c.value).status, Status::Ok);
        expectOnlyCurrentEntries(*h.service, QStringLiteral("k"), c.parts);
        if (c.parts > 0) {
            EXPECT_TRUE(h.service->entries.value(QStringLiteral("k")).startsWith(QStringLiteral("tesk-chunks:v1:")));
        }

        const SecureStoreResult read = h.read(QStringLiteral("k"));
        EXPECT_EQ(read.status, Status::Ok);
        EXPECT_EQ(read.value, c.value);

        EXPECT_EQ(h.remove(QStringLiteral("k")).status, Status::Ok);
        EXPECT_TRUE(h.service->entries.isEmpty());
        EXPECT_EQ(h.read(QStringLiteral("k")).status, Status::NotFound);
        // The fake reports success for removing a missing entry here, so the store cannot get this
        // NotFound from the service's answer to a removal.
        EXPECT_EQ(h.remove(QStringLiteral("k")).status, Status::NotFound);
    }
}

TEST(ChunkedSecureStore, OverwritesLeaveOnlyTheCurrentParts)
{
    Harness h;
    h.service->entries.insert(QStringLiteral("other"), QStringLiteral("untouched"));
    // These need 3, 5, 2, 0, 3, 3 and 0 parts, which covers growing, shrinking, going from parts
    // to a plain entry and back, and replacing a value by one with as many parts.
    const QString values[] = {jsonOf(5000, QStringLiteral("a")), jsonOf(9000, QStringLiteral("b")),
                              jsonOf(3000, QStringLiteral("c")), QStringLiteral("short"),
                              jsonOf(4500, QStringLiteral("d")), jsonOf(4500, QStringLiteral("e")), QString()};
    for (const QString &value : values) {
        SCOPED_TRACE(value.left(20).toStdString());
        ASSERT_EQ(h.write(QStringLiteral("k"), value).status, Status::Ok);
        EXPECT_EQ(h.read(QStringLiteral("k")).value, value);
        // A copy, so taking out the unrelated key leaves the service itself unchanged for the next
        // round.
        auto mine = h.service->entries;
        mine.remove(QStringLiteral("other"));
        // None of these values looks like a header, so size alone decides whether parts are used.
        const int parts = value.toUtf8().size() > ChunkedSecureStore::kMaxEntryBytes ? partsFor(value) : 0;
        EXPECT_EQ(mine.size(), 1 + parts);
        for (const QString &stored : mine)
            EXPECT_LE(stored.toUtf8().size(), ChunkedSecureStore::kMaxEntryBytes);
    }
    EXPECT_EQ(h.service->entries.value(QStringLiteral("other")), QStringLiteral("untouched"));
}

TEST(ChunkedSecureStore, FailedWriteKeepsThePreviousValue)
{
    using Op = FakeService::Op;
    const QString longBefore = jsonOf(4200, QStringLiteral("before"));
    const QString longAfter = jsonOf(7000, QStringLiteral("after"));
    // Each hook refuses one operation on one key and stays set for the whole write, so removals
    // made to clean up still go through. A long first value sits in set a and its replacement goes
    // to set b: when k#b1 is refused, a k#b0 written before it has to go again, and when the
    // header is refused, all four new parts do.
    const struct {
        const char *name;
        QString before;
        QString after;
        std::function<bool(Op, const QString &)> failWhen;
    } cases[] = {
        {"second new part", longBefore, longAfter,
         [](Op op, const QString &key) { return op == Op::Write && key == QStringLiteral("k#b1"); }},
        {"header switch", longBefore, longAfter,
         [](Op op, const QString &key) { return op == Op::Write && key == QStringLiteral("k"); }},
        {"first part over a short value", QStringLiteral("old"), longAfter,
         [](Op op, const QString &key) { return op == Op::Write && key == QStringLiteral("k#a0"); }},
        {"short over long", longBefore, QStringLiteral("new"),
         [](Op op, const QString &key) { return op == Op::Write && key == QStringLiteral("k"); }},
        {"reading the current layout", longBefore, longAfter,
         [](Op op, const QString &key) { return op == Op::Read && key == QStringLiteral("k"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_EQ(h.write(QStringLiteral("k"), c.before).status, Status::Ok);
        // Keeps the header and parts as they were, so the comparison after the failure covers
        // names and contents, not just the value read back.
        const auto stored = h.service->entries;

        h.service->failWhen = c.failWhen;
        const SecureStoreResult failed = h.write(QStringLiteral("k"), c.after);
        EXPECT_EQ(failed.status, Status::Failed);
        EXPECT_FALSE(failed.error.isEmpty());
        // The long replacements carry this word in their tag, so finding it would mean the error
        // text quotes the secret.
        EXPECT_FALSE(failed.error.contains(QStringLiteral("after")));
        EXPECT_TRUE(failed.value.isEmpty());
        // Cleared before reading back, since the hook of the last case would refuse that read too.
        h.service->failWhen = nullptr;

        EXPECT_EQ(h.service->entries, stored); // nothing half-written is left over
        EXPECT_EQ(h.read(QStringLiteral("k")).value, c.before);
    }
}

TEST(ChunkedSecureStore, DamagedValuesReadAsFailedNeverTruncated)
{
    const QString value = jsonOf(5000);
    // A header holds the prefix, the version, the part count and the set letter. The header cases
    // leave all three parts in place, so the failure has to come from the header, which must not
    // be handed out as if it were the secret.
    const struct {
        const char *name;
        std::function<void(QMap<QString, QString> &)> damage;
    } cases[] = {
        {"first part missing", [](auto &e) { e.remove(QStringLiteral("k#a0")); }},
        {"last part missing", [](auto &e) { e.remove(QStringLiteral("k#a2")); }},
        {"count not a number", [](auto &e) { e[QStringLiteral("k")] = QStringLiteral("tesk-chunks:v1:x:a"); }},
        {"unknown part set", [](auto &e) { e[QStringLiteral("k")] = QStringLiteral("tesk-chunks:v1:3:c"); }},
        {"unknown version", [](auto &e) { e[QStringLiteral("k")] = QStringLiteral("tesk-chunks:v9:3:a"); }},
        {"absurd count", [](auto &e) { e[QStringLiteral("k")] = QStringLiteral("tesk-chunks:v1:100000:a"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        ASSERT_EQ(h.write(QStringLiteral("k"), value).status, Status::Ok);
        ASSERT_EQ(h.service->entries.size(), 4);
        c.damage(h.service->entries);

        const SecureStoreResult read = h.read(QStringLiteral("k"));
        EXPECT_EQ(read.status, Status::Failed);
        EXPECT_TRUE(read.value.isEmpty());
        EXPECT_FALSE(read.error.isEmpty());
        // Every item made by jsonOf holds this word, so it would show stored text leaking into the
        // error.
        EXPECT_FALSE(read.error.contains(QStringLiteral("usuario")));
    }
}

TEST(ChunkedSecureStore, WriteClearsPartsLeftByAnInterruptedWrite)
{
    Harness h;
    ASSERT_EQ(h.write(QStringLiteral("k"), jsonOf(3000, QStringLiteral("current"))).status, Status::Ok);
    // An earlier write to the other set stopped after five parts, before its header.
    for (int i = 0; i < 5; ++i)
        h.service->entries.insert(ChunkedSecureStore::chunkKey(QStringLiteral("k"), u'b', i), QStringLiteral("stale"));

    // The current value uses set a, so this one goes to set b, where five stale parts wait. Its
    // two parts overwrite k#b0 and k#b1; k#b2 to k#b4 must be removed, as must the old k#a0 and
    // k#a1.
    const QString next = jsonOf(3000, QStringLiteral("next"));
    ASSERT_EQ(h.write(QStringLiteral("k"), next).status, Status::Ok);
    EXPECT_EQ(h.read(QStringLiteral("k")).value, next);
    EXPECT_EQ(h.service->entries.keys(),
              (QStringList{QStringLiteral("k"), QStringLiteral("k#b0"), QStringLiteral("k#b1")}));
}

TEST(ChunkedSecureStore, UnavailableServiceAnswersUnavailableEverywhere)
{
    Harness h;
    ASSERT_EQ(h.write(QStringLiteral("k"), jsonOf(3000)).status, Status::Ok);
    const auto stored = h.service->entries;
    h.service->available = false;

    // A braced list is evaluated in order, so the calls run one after another: a read, a short
    // write, a write that needs parts and a remove.
    const SecureStoreResult results[] = {h.read(QStringLiteral("k")), h.write(QStringLiteral("k"), QStringLiteral("pw-new")),
                                         h.write(QStringLiteral("k"), jsonOf(6000)), h.remove(QStringLiteral("k"))};
    for (const SecureStoreResult &result : results) {
        EXPECT_EQ(result.status, Status::Unavailable);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(result.error.contains(QStringLiteral("pw-new")));
        EXPECT_TRUE(result.value.isEmpty());
    }
    EXPECT_EQ(h.service->entries, stored);
}

TEST(ChunkedSecureStore, FailedRemoveCanBeFinishedByRemovingAgain)
{
    using Op = FakeService::Op;
    // The second removal may meet parts that the first already deleted. A service that answers not
    // found for those must not turn the finished removal into a failure.
    for (const bool missingIsNotFound : {false, true}) {
        SCOPED_TRACE(missingIsNotFound ? "missing entries report not found" : "missing entries report success");
        Harness h;
        h.service->missingRemoveIsNotFound = missingIsNotFound;
        ASSERT_EQ(h.write(QStringLiteral("k"), jsonOf(5000)).status, Status::Ok);

        // The refused key is the middle one of three parts. The header has to outlast the parts:
        // were it removed first, nothing would tell a later call which parts remain.
        h.service->failWhen = [](Op op, const QString &key) { return op == Op::Remove && key == QStringLiteral("k#a1"); };
        EXPECT_EQ(h.remove(QStringLiteral("k")).status, Status::Failed);
        EXPECT_TRUE(h.service->entries.contains(QStringLiteral("k"))); // the header still leads to what is left

        h.service->failWhen = nullptr;
        EXPECT_EQ(h.remove(QStringLiteral("k")).status, Status::Ok);
        EXPECT_TRUE(h.service->entries.isEmpty());
    }
}

TEST(ChunkedSecureStore, OverlappingCallsRunOneAtATimeInCallOrder)
{
    Harness h;
    const QString first = jsonOf(6000, QStringLiteral("first"));
    const QString second = jsonOf(4100, QStringLiteral("second"));
    ASSERT_EQ(h.write(QStringLiteral("k"), QStringLiteral("initial")).status, Status::Ok);

    // Tasks start at once; without the turnstile their service calls would interleave.
    auto write1 = h.store.write(QStringLiteral("k"), first);
    auto read1 = h.store.read(QStringLiteral("k"));
    auto write2 = h.store.write(QStringLiteral("k"), second);
    // Each read must see the write asked for just before it, so the first read gives the first
    // value although the second write is already waiting.
    auto read2 = h.store.read(QStringLiteral("k"));

    // Waiting for the last call first means the three before it must finish without being waited
    // for themselves; their results are collected afterwards.
    EXPECT_EQ(QCoro::waitFor(std::move(read2)).value, second);
    EXPECT_TRUE(QCoro::waitFor(std::move(write1)).ok());
    EXPECT_EQ(QCoro::waitFor(std::move(read1)).value, first);
    EXPECT_TRUE(QCoro::waitFor(std::move(write2)).ok());
    // The second value needs three parts, so four entries remain and the four parts of the first
    // value are gone.
    EXPECT_EQ(h.service->entries.size(), 1 + partsFor(second));
}
