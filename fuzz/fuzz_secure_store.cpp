// Chunked secure-store records as a secret service may hold them after any history
// (a damaged header, missing or stray parts): reading fails cleanly or gives text, and
// a value written over whatever was there reads back exactly, and is gone when removed.

#include "platform/storage/chunked_secure_store.h"
#include "support/fuzz_support.h"

#include <QHash>

using namespace tesk;

namespace {

const QString kKey = QStringLiteral("tesk_playlists_v2");

// The secret service: entries in memory, shared with the target so it can look inside.
class MemoryEntries final : public SecretEntries {
public:
    explicit MemoryEntries(QHash<QString, QString> *values) : m_values(values) {}

    QCoro::Task<SecureStoreResult> readEntry(QString key) override
    {
        const auto found = m_values->constFind(key);
        co_return found == m_values->constEnd() ? SecureStoreResult::notFound() : SecureStoreResult::success(*found);
    }
    QCoro::Task<SecureStoreResult> writeEntry(QString key, QString value) override
    {
        m_values->insert(key, value);
        co_return SecureStoreResult::success();
    }
    QCoro::Task<SecureStoreResult> removeEntry(QString key) override
    {
        co_return m_values->remove(key) ? SecureStoreResult::success() : SecureStoreResult::notFound();
    }

private:
    QHash<QString, QString> *m_values;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // The main entry, parts 0 and 1 of both sets, then the new value and its repeat count.
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 7);
    QHash<QString, QString> values;
    if (!parts[0].isEmpty())
        values.insert(kKey, QString::fromUtf8(parts[0]));
    const QString setParts[] = {ChunkedSecureStore::chunkKey(kKey, u'a', 0), ChunkedSecureStore::chunkKey(kKey, u'a', 1),
                                ChunkedSecureStore::chunkKey(kKey, u'b', 0), ChunkedSecureStore::chunkKey(kKey, u'b', 1)};
    for (int i = 0; i < 4; ++i)
        if (!parts[size_t(i) + 1].isEmpty())
            values.insert(setParts[i], QString::fromUtf8(parts[size_t(i) + 1]));
    // Repeated so that values past one entry's size are common.
    const int repeat = parts[6].isEmpty() ? 1 : 1 + uchar(parts[6][0]) % 64;
    const QString value = QString::fromUtf8(parts[5]).repeated(repeat);

    ChunkedSecureStore store(std::make_unique<MemoryEntries>(&values));
    const SecureStoreResult found = fuzz::finish(store.read(kKey));
    FUZZ_CHECK(found.ok() || found.status == SecureStoreResult::Status::NotFound
               || found.status == SecureStoreResult::Status::Failed);
    if (values.contains(kKey) && !values[kKey].startsWith(QStringLiteral("tesk-chunks:")))
        FUZZ_CHECK(found.ok() && found.value == values[kKey]);

    FUZZ_CHECK(fuzz::finish(store.write(kKey, value)).ok());
    const SecureStoreResult written = fuzz::finish(store.read(kKey));
    FUZZ_CHECK(written.ok() && written.value == value);
    // The key holds the value itself or a header, never a long value the service may refuse.
    FUZZ_CHECK(values[kKey] == value || values[kKey].startsWith(QStringLiteral("tesk-chunks:v1:")));
    FUZZ_CHECK(values[kKey].toUtf8().size() <= ChunkedSecureStore::kMaxEntryBytes);

    FUZZ_CHECK(fuzz::finish(store.remove(kKey)).ok());
    FUZZ_CHECK(fuzz::finish(store.read(kKey)).status == SecureStoreResult::Status::NotFound);
    return 0;
}
