#include "content/models/entry_address.h"
#include "platform/text_view_hash.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <unordered_set>

namespace tesk {

namespace {

bool fitsLatin1(QStringView text) noexcept
{
    return std::all_of(text.utf16(), text.utf16() + text.size(), [](char16_t unit) { return unit <= 0xFF; });
}

} // namespace

struct AddressPrefixTable::Data {
    std::mutex mutex;
    // Node-based: a kept start never moves, so addresses point at it.
    std::unordered_set<QString, TextViewHash, TextViewEqual> prefixes;
    qsizetype units = 0;
    qsizetype maxPrefixes = 0;
    qsizetype maxUnits = 0;
};

namespace {

std::atomic<quint64> g_nextTableId{1};

// The starts a thread found last. A section's entries take turns between a few
// starts (the stream's, then the picture's), and sections are read side by side in
// workers: with one shared "last start", nearly every address took the lock and
// hashed its start again.
struct RecentPrefixes {
    quint64 table = 0;
    std::array<const QString *, 4> found{};
    unsigned next = 0;
};

thread_local RecentPrefixes t_recent;

} // namespace

AddressPrefixTable::AddressPrefixTable(qsizetype maxPrefixes, qsizetype maxUnits)
    : m_data(new Data), m_id(g_nextTableId.fetch_add(1, std::memory_order_relaxed))
{
    m_data->maxPrefixes = maxPrefixes;
    m_data->maxUnits = maxUnits;
}

AddressPrefixTable::~AddressPrefixTable()
{
    delete m_data;
}

AddressPrefixTable &AddressPrefixTable::shared()
{
    // Never destroyed: addresses held by other static objects still point into it.
    static AddressPrefixTable *const table = new AddressPrefixTable;
    return *table;
}

const QString *AddressPrefixTable::intern(QStringView prefix)
{
    // The kept starts never change or move, so this thread's recent ones are compared
    // without the lock.
    RecentPrefixes &recent = t_recent;
    if (recent.table != m_id)
        recent = RecentPrefixes{m_id};
    for (const QString *kept : recent.found)
        if (kept && *kept == prefix)
            return kept;
    const QString *kept = nullptr;
    {
        std::lock_guard lock(m_data->mutex);
        auto found = m_data->prefixes.find(prefix);
        if (found == m_data->prefixes.end()) {
            if (qsizetype(m_data->prefixes.size()) >= m_data->maxPrefixes
                || m_data->units + prefix.size() > m_data->maxUnits)
                return nullptr;
            found = m_data->prefixes.insert(prefix.toString()).first;
            m_data->units += prefix.size();
        }
        kept = &*found;
    }
    recent.found[recent.next++ % recent.found.size()] = kept;
    return kept;
}

qsizetype AddressPrefixTable::size() const
{
    std::lock_guard lock(m_data->mutex);
    return qsizetype(m_data->prefixes.size());
}

// The characters follow the header: `restSize` Latin-1 bytes or UTF-16 units.
struct EntryAddress::Block {
    std::atomic<int> refs;
    bool latin1 = false;
    qsizetype restSize = 0;
    const QString *prefix = nullptr;

    const char *latin1Rest() const { return reinterpret_cast<const char *>(this + 1); }
    const char16_t *utf16Rest() const { return reinterpret_cast<const char16_t *>(this + 1); }
    qsizetype prefixSize() const { return prefix ? prefix->size() : 0; }

    // The one empty, non-null text: never counted, never freed.
    static Block *empty()
    {
        static Block block{{0}, false, 0, nullptr};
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
    const QString *prefix = slash < 0 ? nullptr : table.intern(text.first(slash + 1));
    const QStringView rest = prefix ? text.sliced(slash + 1) : text;
    const bool latin1 = fitsLatin1(rest);
    void *memory = ::operator new(sizeof(Block) + size_t(rest.size()) * (latin1 ? 1 : sizeof(char16_t)));
    m_block = new (memory) Block{{1}, latin1, rest.size(), prefix};
    if (latin1) {
        char *out = reinterpret_cast<char *>(m_block + 1);
        std::transform(rest.utf16(), rest.utf16() + rest.size(), out, [](char16_t unit) { return char(unit); });
    } else {
        std::copy_n(rest.utf16(), rest.size(), reinterpret_cast<char16_t *>(m_block + 1));
    }
}

qsizetype EntryAddress::size() const noexcept
{
    return m_block ? m_block->prefixSize() + m_block->restSize : 0;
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
    return m_block && m_block->prefix ? QStringView(*m_block->prefix) : QStringView();
}

bool EntryAddress::restIsLatin1() const noexcept
{
    return m_block && m_block->latin1;
}

const char16_t *EntryAddress::wholeUtf16() const noexcept
{
    return m_block && !m_block->prefix && !m_block->latin1 ? m_block->utf16Rest() : nullptr;
}

void EntryAddress::writeTo(char16_t *out) const noexcept
{
    if (!m_block)
        return;
    if (m_block->prefix)
        out = std::copy_n(reinterpret_cast<const char16_t *>(m_block->prefix->utf16()), m_block->prefix->size(), out);
    if (m_block->latin1) {
        const auto *rest = reinterpret_cast<const unsigned char *>(m_block->latin1Rest());
        std::copy_n(rest, m_block->restSize, out);
    } else {
        std::copy_n(m_block->utf16Rest(), m_block->restSize, out);
    }
}

bool EntryAddress::equals(QStringView text) const noexcept
{
    if (!m_block)
        return text.isEmpty();
    if (text.size() != size())
        return false;
    const qsizetype split = m_block->prefixSize();
    if (m_block->prefix && QStringView(*m_block->prefix) != text.first(split))
        return false;
    const QStringView rest = text.sliced(split);
    if (m_block->latin1)
        return rest == QLatin1StringView(m_block->latin1Rest(), m_block->restSize);
    return rest == QStringView(m_block->utf16Rest(), m_block->restSize);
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
    if (x.prefix == y.prefix && x.latin1 == y.latin1) {
        // One start, one form: the rests compare as bytes.
        const size_t bytes = size_t(x.restSize) * (x.latin1 ? 1 : sizeof(char16_t));
        return x.restSize == y.restSize && std::equal(x.latin1Rest(), x.latin1Rest() + bytes, y.latin1Rest());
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
        m_block->~Block();
        ::operator delete(m_block);
    }
    m_block = nullptr;
}

} // namespace tesk
