#pragma once

#include "content/models/entry_address.h"
#include "platform/text_view_hash.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <unordered_set>

namespace tesk {

// The texts a list repeats from entry to entry (the episodes of one show share its
// title and often its picture; many channels share an id) handed out as one QString:
// implicit sharing then keeps a single copy of the characters for all of them.
// Bounded: a list whose texts never repeat (a picture per film) starts over when it
// is full instead of growing with the list.
class SharedTexts {
public:
    // The text remembered equal to `text`, or null when there is none.
    const QString *find(QStringView text) const
    {
        const auto found = m_texts.find(text);
        return found == m_texts.end() ? nullptr : &*found;
    }

    void remember(const QString &text)
    {
        if (text.isEmpty())
            return;
        if (m_texts.size() >= kMostTexts)
            m_texts.clear();
        m_texts.insert(text);
    }

private:
    static constexpr size_t kMostTexts = 4096;
    std::unordered_set<QString, TextViewHash, TextViewEqual> m_texts;
};

// The same for addresses (a picture many episodes show): an address equal to one
// handed out before is that one's copy, one block for all of them.
class SharedAddresses {
public:
    EntryAddress address(QStringView text)
    {
        if (text.isEmpty())
            return EntryAddress(text);
        if (const auto found = m_addresses.find(text); found != m_addresses.end())
            return *found;
        if (m_addresses.size() >= kMostAddresses)
            m_addresses.clear();
        return *m_addresses.insert(EntryAddress(text)).first;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
        size_t operator()(const EntryAddress &address) const noexcept { return qHash(address); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const EntryAddress &a, const EntryAddress &b) const noexcept { return a == b; }
        bool operator()(const EntryAddress &a, QStringView b) const noexcept { return a == b; }
        bool operator()(QStringView a, const EntryAddress &b) const noexcept { return b == a; }
    };

    static constexpr size_t kMostAddresses = 4096;
    std::unordered_set<EntryAddress, Hash, Equal> m_addresses;
};

} // namespace tesk
