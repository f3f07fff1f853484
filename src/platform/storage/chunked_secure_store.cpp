/*
 * Stores a value too long for one entry as several parts behind a header, and a short value
 * directly under its key. Each public operation waits at the turnstile and then holds a Pass until
 * its coroutine ends, so the Unlocked methods can act on the header they read without another
 * operation changing it in between. A long write fills the unused part set, replaces the header
 * and then deletes the old parts. The turnstile has no lock of its own, so calls have to come from
 * one thread.
 */
#include "platform/storage/chunked_secure_store.h"

#include "platform/debug/debug_log.h"

namespace tesk {

namespace {
using Status = SecureStoreResult::Status;

// Leaves out the version, so a header of another version is still recognised as a header and
// reported as unreadable instead of being handed out as the secret.
const QString kHeaderPrefix = QStringLiteral("tesk-chunks:");
const QString kHeaderVersion = QStringLiteral("tesk-chunks:v1:");

QChar otherSet(QChar set)
{
    return set == u'a' ? QChar(u'b') : QChar(u'a');
}

// Keeps the status of an entry failure and says which step it broke.
SecureStoreResult failedStep(const SecureStoreResult &entry, const QString &step)
{
    // A missing part must not surface as NotFound, which would tell the caller that the key holds
    // no value at all.
    const Status status = entry.status == Status::NotFound ? Status::Failed : entry.status;
    return SecureStoreResult::failure(status, entry.error.isEmpty() ? step : step + QStringLiteral(": ") + entry.error);
}

QString partText(int index, int count)
{
    return QStringLiteral("part %1 of %2").arg(index + 1).arg(count);
}
} // namespace

// --- Turnstile ---------------------------------------------------------------

bool ChunkedSecureStore::Turnstile::Entry::await_ready() const noexcept
{
    if (turnstile->m_busy)
        return false;
    // A free store is claimed here without suspending. An operation that had to wait finds m_busy
    // still true when leave resumes it.
    turnstile->m_busy = true;
    return true;
}

void ChunkedSecureStore::Turnstile::Entry::await_suspend(std::coroutine_handle<> handle)
{
    turnstile->m_waiting.push_back(handle);
}

void ChunkedSecureStore::Turnstile::leave()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The store passes straight to the next operation; it stays busy.
    auto next = m_waiting.front();
    // Removed before the resume, because the resumed operation can run to its end inside this call
    // and enter leave again, which must then see the following handle in front.
    m_waiting.pop_front();
    next.resume();
}

// --- Store -------------------------------------------------------------------

ChunkedSecureStore::ChunkedSecureStore(std::unique_ptr<SecretEntries> entries)
    : m_entries(std::move(entries))
{
}

QStringList ChunkedSecureStore::splitUtf8(const QString &text, int maxBytes)
{
    Q_ASSERT(maxBytes >= 4); // room for the longest UTF-8 sequence
    const QByteArray bytes = text.toUtf8();
    QStringList pieces;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // With maxBytes 4, "abc€" takes 6 bytes: the cut at 4 falls inside the euro sign and moves
        // back to 3, giving "abc" and "€".
        qsizetype end = std::min<qsizetype>(start + maxBytes, bytes.size());
        // Continuation bytes (10xxxxxx) belong to the code point before them.
        while (end < bytes.size() && end > start && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
        pieces << QString::fromUtf8(bytes.constData() + start, end - start);
        start = end;
    }
    return pieces;
}

QString ChunkedSecureStore::chunkKey(const QString &key, QChar set, int index)
{
    return key + u'#' + set + QString::number(index);
}

QString ChunkedSecureStore::headerText(const Header &header)
{
    return kHeaderVersion + QString::number(header.count) + u':' + header.set;
}

bool ChunkedSecureStore::looksLikeHeader(const QString &value)
{
    return value.startsWith(kHeaderPrefix);
}

std::optional<ChunkedSecureStore::Header> ChunkedSecureStore::parseHeader(const QString &value)
{
    if (!value.startsWith(kHeaderVersion))
        return std::nullopt;
    // "tesk-chunks:v1:3:b" leaves the fields "3" and "b". A count of 0 or 1001, a third field or
    // another set letter gives no header, so a damaged count never drives a loop over parts.
    const QStringList fields = value.mid(kHeaderVersion.size()).split(u':');
    if (fields.size() != 2)
        return std::nullopt;
    bool numeric = false;
    const int count = fields[0].toInt(&numeric);
    if (!numeric || count < 1 || count > kMaxChunks)
        return std::nullopt;
    if (fields[1] != QStringLiteral("a") && fields[1] != QStringLiteral("b"))
        return std::nullopt;
    return Header{count, fields[1].at(0)};
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::read(QString key)
{
    co_await m_turnstile.enter();
    // Built only once the wait is over, since its destructor gives the turn away. That happens
    // before the caller of read resumes, so a queued operation can start ahead of that caller.
    Turnstile::Pass pass(&m_turnstile);
    co_return co_await readUnlocked(std::move(key));
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::write(QString key, QString value)
{
    co_await m_turnstile.enter();
    Turnstile::Pass pass(&m_turnstile);
    co_return co_await writeUnlocked(std::move(key), std::move(value));
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::remove(QString key)
{
    co_await m_turnstile.enter();
    Turnstile::Pass pass(&m_turnstile);
    co_return co_await removeUnlocked(std::move(key));
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::readUnlocked(QString key)
{
    SecureStoreResult main = co_await m_entries->readEntry(key);
    if (!main.ok() || !looksLikeHeader(main.value))
        co_return main;
    const std::optional<Header> header = parseHeader(main.value);
    if (!header)
        co_return SecureStoreResult::failure(Status::Failed, QStringLiteral("the stored value has an unreadable part header"));

    QString value;
    for (int i = 0; i < header->count; ++i) {
        const SecureStoreResult part = co_await m_entries->readEntry(chunkKey(key, header->set, i));
        if (part.status == Status::NotFound)
            co_return SecureStoreResult::failure(Status::Failed,
                                                 QStringLiteral("the stored value is incomplete: %1 is missing").arg(partText(i, header->count)));
        if (!part.ok())
            co_return failedStep(part, QStringLiteral("could not read %1").arg(partText(i, header->count)));
        value += part.value;
    }
    co_return SecureStoreResult::success(std::move(value));
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::writeUnlocked(QString key, QString value)
{
    // The current layout decides which parts become stale and which set is free.
    const SecureStoreResult current = co_await m_entries->readEntry(key);
    // Without knowing the current layout, the new parts could land in the set in use, so a failed
    // read ends the write here.
    if (!current.ok() && current.status != Status::NotFound)
        co_return current;
    const std::optional<Header> previous = current.ok() ? parseHeader(current.value) : std::nullopt;

    // A short value that looks like a header is stored as one part, so that it reads back as itself.
    const bool split = value.toUtf8().size() > kMaxEntryBytes || looksLikeHeader(value);
    if (!split) {
        // This one write replaces the old value. Its parts are unreachable afterwards, so failing
        // to delete them is logged and the write still succeeds.
        const SecureStoreResult written = co_await m_entries->writeEntry(key, value);
        if (!written.ok())
            co_return written;
        if (previous) {
            const SecureStoreResult cleaned = co_await removeChunks(key, previous->set, 0, previous->count);
            if (!cleaned.ok())
                DebugLog::line(QStringLiteral("[SecureStore]"), QStringLiteral("stale parts left behind: ") + cleaned.error);
        }
        co_return SecureStoreResult::success();
    }

    const QStringList pieces = splitUtf8(value, kMaxEntryBytes);
    if (pieces.size() > kMaxChunks)
        co_return SecureStoreResult::failure(Status::Failed, QStringLiteral("the value is too large for the secure store"));
    // 4,500 ASCII characters become parts of 2,000, 2,000 and 500 bytes with the header
    // "tesk-chunks:v1:3:a"; the next long value goes to set b.
    const Header header{int(pieces.size()), previous ? otherSet(previous->set) : QChar(u'a')};

    for (int i = 0; i < header.count; ++i) {
        const SecureStoreResult written = co_await m_entries->writeEntry(chunkKey(key, header.set, i), pieces[i]);
        if (!written.ok()) {
            // Parts 0 to i - 1 were stored by this call and no header refers to them. The caller
            // gets the write error, not the outcome of this clean-up.
            co_await removeChunks(key, header.set, 0, i);
            co_return failedStep(written, QStringLiteral("could not store %1").arg(partText(i, header.count)));
        }
    }
    // If a broken-off write left five parts in this set and the new value has three, parts 3 and 4
    // go now; a header with count 3 would not lead to them later.
    co_await removeLeftovers(key, header.set, header.count);

    // Until this write a read returns the previous value, so all the new parts must be stored
    // before it.
    const SecureStoreResult switched = co_await m_entries->writeEntry(key, headerText(header));
    if (!switched.ok()) {
        co_await removeChunks(key, header.set, 0, header.count);
        co_return failedStep(switched, QStringLiteral("could not store the part header"));
    }
    if (previous) {
        const SecureStoreResult cleaned = co_await removeChunks(key, previous->set, 0, previous->count);
        if (!cleaned.ok())
            DebugLog::line(QStringLiteral("[SecureStore]"), QStringLiteral("stale parts left behind: ") + cleaned.error);
    }
    co_return SecureStoreResult::success();
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::removeUnlocked(QString key)
{
    const SecureStoreResult current = co_await m_entries->readEntry(key);
    if (!current.ok())
        co_return current;
    // Parts go first: if that fails the header still points at them, so removing again finishes the job.
    if (const std::optional<Header> header = parseHeader(current.value)) {
        const SecureStoreResult parts = co_await removeChunks(key, header->set, 0, header->count);
        if (!parts.ok())
            co_return parts;
    }
    const SecureStoreResult removed = co_await m_entries->removeEntry(key);
    if (!removed.ok() && removed.status != Status::NotFound)
        co_return removed;
    co_return SecureStoreResult::success();
}

QCoro::Task<SecureStoreResult> ChunkedSecureStore::removeChunks(QString key, QChar set, int from, int to)
{
    for (int i = to - 1; i >= from; --i) {
        const SecureStoreResult removed = co_await m_entries->removeEntry(chunkKey(key, set, i));
        // A part that is already gone counts as removed, so a removal that stopped half way can be
        // repeated from the start.
        if (!removed.ok() && removed.status != Status::NotFound)
            co_return failedStep(removed, QStringLiteral("could not remove %1").arg(partText(i, to)));
    }
    co_return SecureStoreResult::success();
}

QCoro::Task<> ChunkedSecureStore::removeLeftovers(QString key, QChar set, int from)
{
    int end = from;
    // Parts are written first to last and removed last first, so leftovers form one run and the
    // first index that cannot be read ends the search.
    while (end < from + kMaxChunks) {
        const SecureStoreResult probe = co_await m_entries->readEntry(chunkKey(key, set, end));
        if (!probe.ok())
            break;
        ++end;
    }
    if (end > from)
        co_await removeChunks(key, set, from, end);
}

} // namespace tesk
