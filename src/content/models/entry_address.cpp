#include "content/models/entry_address.h"
#include "platform/text/utf8_scan.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace tesk {

namespace {

bool fitsLatin1(QStringView text) noexcept
{
    return std::all_of(text.utf16(), text.utf16() + text.size(), [](char16_t unit) { return unit <= 0xFF; });
}

bool isAscii(QByteArrayView bytes) noexcept
{
    uchar any = 0;
    for (char byte : bytes)
        any |= uchar(byte);
    return any < 0x80;
}

struct StartKeyHash {
    size_t operator()(QByteArrayView bytes) const noexcept { return qHash(bytes); }
};

// The start up to the '/' before the last one: the folder above, when that still
// holds more than the scheme ("http://host/"); empty otherwise.
QByteArrayView parentOf(QByteArrayView start)
{
    const qsizetype slash = utf8_scan::findLastByte(start.first(start.size() - 1), '/');
    if (slash < 1 || start[slash - 1] == '/' || (slash + 1 < start.size() && start[slash + 1] == '/'))
        return {};
    return start.first(slash + 1);
}

} // namespace

struct AddressPrefixTable::Start {
    std::atomic<int> refs{1};
    QByteArray utf8; // the key
    QString text;    // as addresses read it
};

struct AddressPrefixTable::Data {
    std::mutex mutex;
    // Keyed by the start's own bytes, which never move.
    std::unordered_map<QByteArrayView, Start *, StartKeyHash> starts;
    qsizetype units = 0;
    qsizetype maxPrefixes = 0;
    qsizetype maxUnits = 0;
    // Starts asked for once and not kept, by hash: a second request keeps them.
    std::array<size_t, 1024> askedOnce{};
    // Whether a new start is still kept at its first request (read without the lock).
    std::atomic<bool> keepsAtOnce{true};
    // Raised by every give-back: threads let go of the starts they remember.
    std::atomic<quint64> givenBack{0};

    // How many starts are kept at their first request: the first ones of any list, so a
    // small list shares from its second address on.
    qsizetype keptAtOnce() const { return std::max(maxPrefixes / 4, std::min<qsizetype>(maxPrefixes, 64)); }
    void noteSize() { keepsAtOnce.store(qsizetype(starts.size()) < keptAtOnce(), std::memory_order_relaxed); }

    Start *find(QByteArrayView key) const
    {
        const auto found = starts.find(key);
        return found == starts.end() ? nullptr : found->second;
    }

    // Whether a start of `units` characters fits the bounds.
    bool fits(qsizetype more) const { return qsizetype(starts.size()) < maxPrefixes && units + more <= maxUnits; }

    // Whether `key` was asked for before; notes it when not.
    bool askedBefore(QByteArrayView key)
    {
        const size_t hash = qHash(key) | 1;
        size_t &slot = askedOnce[hash % askedOnce.size()];
        if (slot == hash)
            return true;
        slot = hash;
        return false;
    }

    Start *keep(QByteArrayView key)
    {
        auto *start = new Start;
        start->utf8 = key.toByteArray();
        start->text = utf8_scan::toString(key);
        if (!fits(start->text.size())) {
            delete start;
            return nullptr;
        }
        units += start->text.size();
        starts.emplace(QByteArrayView(start->utf8), start);
        return start;
    }

    // The start kept for `start` or its folder above, taken now when the rules allow.
    Start *lookUp(QByteArrayView start, QByteArrayView parent)
    {
        if (Start *kept = find(start))
            return kept;
        Start *keptParent = parent.isEmpty() ? nullptr : find(parent);
        // Past the first ones, only starts asked for before are kept.
        if (qsizetype(starts.size()) < keptAtOnce() || askedBefore(start)) {
            if (Start *kept = keep(start)) {
                noteSize();
                return kept;
            }
        }
        if (keptParent || parent.isEmpty())
            return keptParent;
        Start *kept = askedBefore(parent) ? keep(parent) : nullptr;
        noteSize();
        return kept;
    }
};

namespace {

std::atomic<quint64> g_nextTableId{1};

// The starts a thread found last, each counted, so a start a thread is still using
// is never given back. A section's entries take turns between a few starts (the
// stream's, then the picture's), and sections are read side by side in workers: with
// one shared "last start", nearly every address took the lock and hashed its start again.
// The counts of the addresses made with a start are taken a batch at a time: taken one
// by one, the start's counter would pass between the processors reading side by side
// at nearly every address.
struct RecentStarts {
    static constexpr int kBatch = 256;
    struct Slot {
        AddressPrefixTable::Start *start = nullptr;
        int counts = 0; // held for the start: the slot's own, and those still to hand out
    };

    quint64 table = 0;
    quint64 givenBack = 0; // the table's give-backs when these were found
    std::array<Slot, 4> remembered{};
    unsigned next = 0;

    RecentStarts() = default;
    RecentStarts(const RecentStarts &) = delete;
    RecentStarts &operator=(const RecentStarts &) = delete;
    ~RecentStarts() { forget(); }

    void forget()
    {
        for (Slot &slot : remembered) {
            const Slot old = std::exchange(slot, Slot{});
            AddressPrefixTable::release(old.start, old.counts);
        }
        next = 0;
    }

    Slot &remember(AddressPrefixTable::Start *start)
    {
        start->refs.fetch_add(1 + kBatch, std::memory_order_relaxed);
        Slot &slot = remembered[next++ % remembered.size()];
        const Slot old = std::exchange(slot, Slot{start, 1 + kBatch});
        AddressPrefixTable::release(old.start, old.counts);
        return slot;
    }

    // One count of the slot's start, for an address.
    static AddressPrefixTable::Start *handOut(Slot &slot)
    {
        if (slot.counts == 1) {
            slot.start->refs.fetch_add(kBatch, std::memory_order_relaxed);
            slot.counts += kBatch;
        }
        --slot.counts;
        return slot.start;
    }
};

thread_local RecentStarts t_recent;

} // namespace

AddressPrefixTable::AddressPrefixTable(qsizetype maxPrefixes, qsizetype maxUnits)
    : m_data(new Data), m_id(g_nextTableId.fetch_add(1, std::memory_order_relaxed))
{
    m_data->maxPrefixes = maxPrefixes;
    m_data->maxUnits = maxUnits;
}

AddressPrefixTable::~AddressPrefixTable()
{
    // Addresses that still hold a start keep it.
    for (const auto &[key, start] : m_data->starts)
        release(start);
    delete m_data;
}

AddressPrefixTable &AddressPrefixTable::shared()
{
    // Never destroyed: addresses held by other static objects still point into it.
    static AddressPrefixTable *const table = new AddressPrefixTable;
    return *table;
}

void AddressPrefixTable::release(Start *start, int counts) noexcept
{
    if (start && start->refs.fetch_sub(counts, std::memory_order_acq_rel) == counts)
        delete start;
}

AddressPrefixTable::Start *AddressPrefixTable::take(QByteArrayView start)
{
    // The kept starts never change, so this thread's recent ones are compared without
    // the lock.
    RecentStarts &recent = t_recent;
    const quint64 givenBack = m_data->givenBack.load(std::memory_order_relaxed);
    if (recent.table != m_id || recent.givenBack != givenBack) {
        recent.forget();
        recent.table = m_id;
        recent.givenBack = givenBack;
    }
    const auto same = [](const RecentStarts::Slot &slot, QByteArrayView key) {
        return slot.start && slot.start->utf8.size() == key.size()
               && std::memcmp(slot.start->utf8.constData(), key.data(), size_t(key.size())) == 0;
    };
    RecentStarts::Slot *found = nullptr;
    for (RecentStarts::Slot &slot : recent.remembered)
        if (same(slot, start))
            found = &slot;
    // The folder above stands for a start that is not kept (a folder per title) once
    // new starts are no longer kept at once.
    const QByteArrayView parent = found ? QByteArrayView() : parentOf(start);
    if (!found && !parent.isEmpty() && !m_data->keepsAtOnce.load(std::memory_order_relaxed))
        for (RecentStarts::Slot &slot : recent.remembered)
            if (same(slot, parent))
                found = &slot;
    if (!found) {
        std::lock_guard lock(m_data->mutex);
        Start *kept = m_data->lookUp(start, parent);
        if (!kept)
            return nullptr;
        found = &recent.remember(kept);
    }
    return RecentStarts::handOut(*found);
}

void AddressPrefixTable::releaseUnheld()
{
    // The starts this thread remembers go now, those other threads remember at their
    // next address (they stay until the next give-back).
    if (t_recent.table == m_id)
        t_recent.forget();
    m_data->givenBack.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard lock(m_data->mutex);
    for (auto it = m_data->starts.begin(); it != m_data->starts.end();) {
        Start *start = it->second;
        // Only the table holds it: no other thread can take a count of it now, as that
        // takes the lock or a count it holds already.
        if (start->refs.load(std::memory_order_acquire) != 1) {
            ++it;
            continue;
        }
        m_data->units -= start->text.size();
        it = m_data->starts.erase(it);
        release(start);
    }
    m_data->noteSize();
}

qsizetype AddressPrefixTable::size() const
{
    std::lock_guard lock(m_data->mutex);
    return qsizetype(m_data->starts.size());
}

// The characters follow the header: the rest's Latin-1 bytes or UTF-16 units.
struct EntryAddress::Block {
    std::atomic<quint32> refs;
    quint32 rest; // size << 1 | whether Latin-1
    AddressPrefixTable::Start *start = nullptr;

    qsizetype restSize() const { return rest >> 1; }
    bool latin1() const { return rest & 1; }
    const char *latin1Rest() const { return reinterpret_cast<const char *>(this + 1); }
    const char16_t *utf16Rest() const { return reinterpret_cast<const char16_t *>(this + 1); }
    qsizetype prefixSize() const { return start ? start->text.size() : 0; }

    // A block for a rest of `size` characters, Latin-1 or not, holding `start`'s count.
    static Block *make(AddressPrefixTable::Start *start, qsizetype size, bool latin1)
    {
        if (size > qsizetype(std::numeric_limits<quint32>::max() >> 1))
            qBadAlloc(); // far beyond any address a list can hold
        void *memory = ::operator new(sizeof(Block) + size_t(size) * (latin1 ? 1 : sizeof(char16_t)));
        return new (memory) Block{{1}, quint32(size) << 1 | quint32(latin1), start};
    }

    // The one empty, non-null text: never counted, never freed.
    static Block *empty()
    {
        static Block block{{0}, 0, nullptr};
        return &block;
    }
};

EntryAddress::EntryAddress(QLatin1StringView text) : EntryAddress(QStringView(QString(text))) {}

EntryAddress::EntryAddress(const char *utf8) : EntryAddress(QStringView(QString::fromUtf8(utf8))) {}

EntryAddress::EntryAddress(QStringView text, AddressPrefixTable &table)
{
    if (text.isNull())
        return;
    if (text.isEmpty()) {
        m_block = Block::empty();
        return;
    }
    const qsizetype slash = text.lastIndexOf(u'/');
    AddressPrefixTable::Start *start = nullptr;
    if (slash >= 0) {
        QVarLengthArray<char, 256> key(3 * (slash + 1));
        const char *end = utf8_scan::encodeKey(text.first(slash + 1), key.data());
        start = table.take(QByteArrayView(key.data(), end - key.data()));
    }
    const QStringView rest = text.sliced(start ? start->text.size() : 0);
    const bool latin1 = fitsLatin1(rest);
    m_block = Block::make(start, rest.size(), latin1);
    if (latin1) {
        char *out = const_cast<char *>(m_block->latin1Rest());
        std::transform(rest.utf16(), rest.utf16() + rest.size(), out, [](char16_t unit) { return char(unit); });
    } else {
        std::copy_n(rest.utf16(), rest.size(), const_cast<char16_t *>(m_block->utf16Rest()));
    }
}

EntryAddress EntryAddress::fromUtf8(QByteArrayView utf8, AddressPrefixTable &table)
{
    EntryAddress address;
    if (utf8.isNull())
        return address;
    if (utf8.isEmpty()) {
        address.m_block = Block::empty();
        return address;
    }
    const qsizetype slash = utf8_scan::findLastByte(utf8, '/');
    AddressPrefixTable::Start *start = slash < 0 ? nullptr : table.take(utf8.first(slash + 1));
    const QByteArrayView rest = utf8.sliced(start ? start->utf8.size() : 0);
    if (isAscii(rest)) {
        address.m_block = Block::make(start, rest.size(), true);
        std::copy_n(rest.data(), rest.size(), const_cast<char *>(address.m_block->latin1Rest()));
        return address;
    }
    QVarLengthArray<char16_t, 256> units(rest.size());
    const QStringView text(units.data(), utf8_scan::decode(rest, units.data()) - units.data());
    const bool latin1 = fitsLatin1(text);
    address.m_block = Block::make(start, text.size(), latin1);
    if (latin1) {
        char *out = const_cast<char *>(address.m_block->latin1Rest());
        std::transform(text.utf16(), text.utf16() + text.size(), out, [](char16_t unit) { return char(unit); });
    } else {
        std::copy_n(text.utf16(), text.size(), const_cast<char16_t *>(address.m_block->utf16Rest()));
    }
    return address;
}

qsizetype EntryAddress::size() const noexcept
{
    return m_block ? m_block->prefixSize() + m_block->restSize() : 0;
}

QString EntryAddress::toString() const
{
    if (!m_block)
        return QString();
    if (m_block == Block::empty())
        return QString(QLatin1StringView("")); // empty, not null, and no allocation
    QString text(size(), Qt::Uninitialized);
    writeTo(reinterpret_cast<char16_t *>(text.data()));
    return text;
}

QStringView EntryAddress::prefix() const noexcept
{
    return m_block && m_block->start ? QStringView(m_block->start->text) : QStringView();
}

bool EntryAddress::restIsLatin1() const noexcept
{
    return m_block && m_block->latin1();
}

const char16_t *EntryAddress::wholeUtf16() const noexcept
{
    return m_block && !m_block->start && !m_block->latin1() ? m_block->utf16Rest() : nullptr;
}

void EntryAddress::writeTo(char16_t *out) const noexcept
{
    if (!m_block)
        return;
    if (const AddressPrefixTable::Start *start = m_block->start)
        out = std::copy_n(reinterpret_cast<const char16_t *>(start->text.utf16()), start->text.size(), out);
    if (m_block->latin1()) {
        const auto *rest = reinterpret_cast<const unsigned char *>(m_block->latin1Rest());
        std::copy_n(rest, m_block->restSize(), out);
    } else {
        std::copy_n(m_block->utf16Rest(), m_block->restSize(), out);
    }
}

bool EntryAddress::equals(QStringView text) const noexcept
{
    if (!m_block)
        return text.isEmpty();
    if (text.size() != size())
        return false;
    const qsizetype split = m_block->prefixSize();
    if (m_block->start && QStringView(m_block->start->text) != text.first(split))
        return false;
    const QStringView rest = text.sliced(split);
    if (m_block->latin1())
        return rest == QLatin1StringView(m_block->latin1Rest(), m_block->restSize());
    return rest == QStringView(m_block->utf16Rest(), m_block->restSize());
}

bool EntryAddress::equals(QLatin1StringView text) const noexcept
{
    return withView([text](QStringView mine) { return mine == text; });
}

bool operator==(const EntryAddress &a, const EntryAddress &b) noexcept
{
    if (a.m_block == b.m_block)
        return true;
    if (!a.m_block || !b.m_block)
        return a.isEmpty() && b.isEmpty();
    const EntryAddress::Block &x = *a.m_block;
    const EntryAddress::Block &y = *b.m_block;
    if (x.start == y.start && x.latin1() == y.latin1()) {
        // One start, one form: the rests compare as bytes.
        const size_t bytes = size_t(x.restSize()) * (x.latin1() ? 1 : sizeof(char16_t));
        return x.rest == y.rest && std::equal(x.latin1Rest(), x.latin1Rest() + bytes, y.latin1Rest());
    }
    return b.withView([&a](QStringView text) { return a.equals(text); });
}

void EntryAddress::retain() const noexcept
{
    if (m_block && m_block != Block::empty())
        m_block->refs.fetch_add(1, std::memory_order_relaxed);
}

void EntryAddress::release() noexcept
{
    if (m_block && m_block != Block::empty() && m_block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        AddressPrefixTable::release(m_block->start);
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

} // namespace tesk
