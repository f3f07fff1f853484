#pragma once

#include <QHashFunctions>
#include <QLatin1StringView>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <atomic>
#include <utility>

namespace tesk {

// The start of addresses that many entries share: everything up to and including
// the last '/' ("http://host:8080/movie/user/pass/"). Each start is kept once for the
// whole process, counted by the addresses that hold it. Bounded: past `maxPrefixes`
// starts or `maxUnits` characters, no new start is taken and addresses keep their
// whole text themselves.
//
// A start is kept at once while the table is less than a quarter full; past that,
// only once it was asked for before. A list with a picture folder per title (".../
// images/<title's folder>/poster.jpg") has a new start for every picture: those go
// unkept, and such an address shares the folder above instead (".../images/"), kept
// on its second request too; from then on a thread that has that folder at hand
// takes it for any new folder below it without asking the table.
class AddressPrefixTable {
public:
    static constexpr qsizetype kMaxPrefixes = 4096;
    static constexpr qsizetype kMaxUnits = 1 << 20;

    AddressPrefixTable(qsizetype maxPrefixes = kMaxPrefixes, qsizetype maxUnits = kMaxUnits);
    ~AddressPrefixTable();
    AddressPrefixTable(const AddressPrefixTable &) = delete;
    AddressPrefixTable &operator=(const AddressPrefixTable &) = delete;

    // The one the program's addresses use; it lives until the process ends.
    static AddressPrefixTable &shared();

    qsizetype size() const;
    // Gives back the starts no address holds any more (those of a list that was
    // replaced): the next list's starts take their place. Thread-safe.
    void releaseUnheld();

    // A kept start, counted by the addresses that hold it and by the table.
    struct Start;
    // The kept start for an address whose start (up to its last '/') is `start`, as
    // well-formed UTF-8, with a count for the caller: `start` itself, or the folder
    // above it (see above); null when neither is kept. Thread-safe.
    Start *take(QByteArrayView start);
    // Lets go of `counts` counts of a start (an address's one).
    static void release(Start *start, int counts = 1) noexcept;

private:
    struct Data;
    Data *m_data;
    // Told apart by an id never given twice: a thread's memory of recent starts must
    // not match a later table made at a freed table's address.
    const quint64 m_id;
};

// An entry's stream, picture or subtitle address, one pointer wide. The text is an
// immutable, reference-counted block (copies are thread-safe, as QString's are): a
// pointer to the address's start in an `AddressPrefixTable`, and the rest, as Latin-1
// when every character of it allows, else as UTF-16. A list of 300,000 entries holds
// two addresses each, nearly all of one provider's few hosts and paths: as QStrings
// they were about a third of the list's memory.
//
// Reads make a QString (`toString`, or the implicit conversion, for code that needs
// one); comparisons and hashes work on the parts and make none. A null text and an
// empty one stay apart, as they do in a QString, and neither allocates.
class EntryAddress {
public:
    EntryAddress() noexcept = default;
    EntryAddress(QStringView text) : EntryAddress(text, AddressPrefixTable::shared()) {}
    EntryAddress(const QString &text) : EntryAddress(QStringView(text)) {}
    EntryAddress(QLatin1StringView text);
    EntryAddress(const char *utf8);
    // Takes the start from `table` (tests give a small one).
    EntryAddress(QStringView text, AddressPrefixTable &table);

    EntryAddress(const EntryAddress &other) noexcept : m_block(other.m_block) { retain(); }
    EntryAddress(EntryAddress &&other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    EntryAddress &operator=(const EntryAddress &other) noexcept
    {
        EntryAddress copy(other);
        swap(copy);
        return *this;
    }
    EntryAddress &operator=(EntryAddress &&other) noexcept
    {
        EntryAddress moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~EntryAddress() { release(); }

    void swap(EntryAddress &other) noexcept { std::swap(m_block, other.m_block); }

    bool isNull() const noexcept { return m_block == nullptr; }
    bool isEmpty() const noexcept { return size() == 0; }
    qsizetype size() const noexcept;

    QString toString() const;
    operator QString() const { return toString(); }

    // Calls `use` with the text as a view that lives only during the call: on the
    // stack for ordinary addresses, so hashing or comparing one allocates nothing.
    template <typename Use>
    decltype(auto) withView(Use &&use) const
    {
        if (const char16_t *whole = wholeUtf16())
            return use(QStringView(whole, size()));
        if (!m_block)
            return use(QStringView());
        QVarLengthArray<char16_t, 256> buffer(size());
        writeTo(buffer.data());
        return use(QStringView(buffer.data(), buffer.size()));
    }

    // The kept start this address shares with others; empty when it has none.
    QStringView prefix() const noexcept;
    // The address of well-formed UTF-8 (as the playlist scans read it), its start taken
    // from `table`.
    static EntryAddress fromUtf8(QByteArrayView utf8, AddressPrefixTable &table = AddressPrefixTable::shared());
    // Whether the rest is held as Latin-1.
    bool restIsLatin1() const noexcept;
    // The same block (a copy of one address): no characters compared.
    bool sharesBlockWith(const EntryAddress &other) const noexcept { return m_block == other.m_block; }

    friend bool operator==(const EntryAddress &a, QStringView b) noexcept { return a.equals(b); }
    friend bool operator==(const EntryAddress &a, const QString &b) noexcept { return a.equals(QStringView(b)); }
    friend bool operator==(const EntryAddress &a, QLatin1StringView b) noexcept { return a.equals(b); }
    friend bool operator==(const EntryAddress &a, const char *utf8) { return a.equals(QString::fromUtf8(utf8)); }
    friend bool operator==(const EntryAddress &a, const EntryAddress &b) noexcept;

    // Equal to qHash of the same text as a QString.
    friend size_t qHash(const EntryAddress &address, size_t seed = 0) noexcept
    {
        return address.withView([seed](QStringView text) { return qHash(text, seed); });
    }

private:
    struct Block;

    bool equals(QStringView text) const noexcept;
    bool equals(QLatin1StringView text) const noexcept;
    // The characters when they stand whole as UTF-16 in the block; null otherwise.
    const char16_t *wholeUtf16() const noexcept;
    void writeTo(char16_t *out) const noexcept;
    void retain() const noexcept;
    void release() noexcept;

    Block *m_block = nullptr;
};

inline void swap(EntryAddress &a, EntryAddress &b) noexcept { a.swap(b); }

} // namespace tesk

// A plain pointer: lists of entries move their bytes.
Q_DECLARE_TYPEINFO(tesk::EntryAddress, Q_RELOCATABLE_TYPE);
