#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <unordered_set>

namespace tesk {

// Hash and equality of texts by their characters, so that a map keyed by QString is
// searched with a view (no string made for each look-up).
struct TextViewHash {
    using is_transparent = void;
    size_t operator()(QStringView text) const noexcept { return qHash(text); }
};
struct TextViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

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

} // namespace tesk
