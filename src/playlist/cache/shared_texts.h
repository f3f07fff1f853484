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
        // Hashed once, from the text: an address's own hash reads its two parts back
        // into one text first, and most pictures are new (one per film).
        const size_t hash = qHash(text);
        if (const auto found = m_addresses.find(Sought{hash, text}); found != m_addresses.end())
            return found->address;
        if (m_addresses.size() >= kMostAddresses)
            m_addresses.clear();
        return m_addresses.insert(Kept{hash, EntryAddress(text)}).first->address;
    }

private:
    struct Kept {
        size_t hash;
        EntryAddress address;
    };
    struct Sought {
        size_t hash;
        QStringView text;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Kept &kept) const noexcept { return kept.hash; }
        size_t operator()(const Sought &sought) const noexcept { return sought.hash; }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const Kept &a, const Kept &b) const noexcept { return a.address == b.address; }
        bool operator()(const Kept &a, const Sought &b) const noexcept { return a.address == b.text; }
        bool operator()(const Sought &a, const Kept &b) const noexcept { return b.address == a.text; }
    };

    static constexpr size_t kMostAddresses = 4096;
    std::unordered_set<Kept, Hash, Equal> m_addresses;
};

} // namespace tesk
