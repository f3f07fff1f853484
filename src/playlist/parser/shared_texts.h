#pragma once

#include "content/models/entry_address.h"
#include "platform/containers/text_view_hash.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <string>
#include <utility>
#include <unordered_set>

namespace tesk {

// Whether looking texts up in a set of earlier ones still pays. Sharing saves memory
// only where a list repeats a text (a show's title, a network's channel id), but the
// hash and the set cost every entry: in a list whose texts never repeat (a picture or
// an id of every title's own) that was a tenth of the scan for nothing. Each window of
// look-ups that found almost nothing is followed by a rest without any, after which
// the set starts over and is tried again.
class SharingPays {
public:
    // Whether this text is to be looked up.
    bool lookUp()
    {
        if (m_resting == 0)
            return true;
        if (--m_resting == 0)
            m_startOver = true;
        return false;
    }
    // Whether the set is to be emptied before its next use (after a rest).
    bool startsOver() { return std::exchange(m_startOver, false); }

    // A look-up's outcome.
    void looked(bool found)
    {
        m_found += found;
        if (++m_looked < kWindow)
            return;
        if (m_found < kWindow / 64)
            m_resting = kRest;
        m_looked = 0;
        m_found = 0;
    }

private:
    static constexpr int kWindow = 1024;
    static constexpr int kRest = 64 * kWindow;
    int m_looked = 0;
    int m_found = 0;
    int m_resting = 0;
    bool m_startOver = false;
};

// The texts a list repeats from entry to entry (the episodes of one show share its
// title and often its picture; many channels share an id) handed out as one QString:
// implicit sharing then keeps a single copy of the characters for all of them.
// Bounded: a list whose texts never repeat starts over when it is full instead of
// growing with the list, and rests (SharingPays).
class SharedTexts {
public:
    // The text remembered equal to `text`, or null when there is none (or when the
    // set rests: the text is then not remembered either).
    const QString *find(QStringView text)
    {
        m_lookedUp = m_pays.lookUp();
        if (!m_lookedUp)
            return nullptr;
        if (m_pays.startsOver())
            m_texts.clear();
        const auto found = m_texts.find(text);
        m_pays.looked(found != m_texts.end());
        return found == m_texts.end() ? nullptr : &*found;
    }

    // After a find that found nothing.
    void remember(const QString &text)
    {
        if (text.isEmpty() || !m_lookedUp)
            return;
        if (m_texts.size() >= kMostTexts)
            m_texts.clear();
        m_texts.insert(text);
    }

private:
    static constexpr size_t kMostTexts = 4096;
    std::unordered_set<QString, TextViewHash, TextViewEqual> m_texts;
    SharingPays m_pays;
    bool m_lookedUp = false;
};

// The same for addresses (a picture many episodes show), from their UTF-8 bytes: an
// address equal to one handed out before is that one's copy, one block for all of them.
class SharedAddresses {
public:
    EntryAddress address(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return EntryAddress::fromUtf8(utf8);
        // The episodes of a show stand together: most repeats are of the one before.
        if (!m_last.isNull() && QByteArrayView(m_lastText) == utf8)
            return m_last;
        m_last = lookUp(utf8);
        m_lastText.assign(utf8.data(), size_t(utf8.size()));
        return m_last;
    }

private:
    EntryAddress lookUp(QByteArrayView utf8)
    {
        if (!m_pays.lookUp())
            return EntryAddress::fromUtf8(utf8);
        if (m_pays.startsOver())
            m_addresses.clear();
        // Hashed once, from the bytes: an address's own hash reads its two parts back
        // into one text first.
        const size_t hash = qHash(utf8);
        const auto found = m_addresses.find(Sought{hash, utf8});
        m_pays.looked(found != m_addresses.end());
        if (found != m_addresses.end())
            return found->address;
        if (m_addresses.size() >= kMostAddresses)
            m_addresses.clear();
        return m_addresses.insert(Kept{hash, utf8.toByteArray(), EntryAddress::fromUtf8(utf8)}).first->address;
    }

    struct Kept {
        size_t hash;
        QByteArray utf8;
        EntryAddress address;
    };
    struct Sought {
        size_t hash;
        QByteArrayView utf8;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Kept &kept) const noexcept { return kept.hash; }
        size_t operator()(const Sought &sought) const noexcept { return sought.hash; }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const Kept &a, const Kept &b) const noexcept { return a.utf8 == b.utf8; }
        bool operator()(const Kept &a, const Sought &b) const noexcept { return QByteArrayView(a.utf8) == b.utf8; }
        bool operator()(const Sought &a, const Kept &b) const noexcept { return QByteArrayView(b.utf8) == a.utf8; }
    };

    static constexpr size_t kMostAddresses = 4096;
    std::unordered_set<Kept, Hash, Equal> m_addresses;
    SharingPays m_pays;
    EntryAddress m_last;
    std::string m_lastText;
};

} // namespace tesk
