#pragma once

#include <QHash>

#include <utility>
#include <vector>

namespace tesk {

// A map that iterates in the order keys were first inserted ("in the order first
// seen"). Assigning to an existing key keeps its place. Lookups are hashed once the map
// holds more than kWalkedKeys keys; up to that they walk the keys in order, so a map of
// a few keys holds no hash table: a list's series map holds one map of seasons per
// series, and where every episode is a series of its own, tens of thousands of tables
// of one key each outweighed everything they indexed.
template <typename K, typename V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    static constexpr qsizetype kWalkedKeys = 8;

    bool contains(const K &key) const { return positionOf(key) >= 0; }
    qsizetype size() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // The value of `key`, inserted default-constructed at the end when missing.
    V &operator[](const K &key)
    {
        const qsizetype at = positionOf(key);
        if (at >= 0)
            return m_items[size_t(at)].second;
        m_items.emplace_back(key, V{});
        if (!m_index.isEmpty())
            m_index.insert(key, size() - 1);
        else if (size() > kWalkedKeys)
            indexEveryKey();
        return m_items.back().second;
    }
    void insert(const K &key, V value) { (*this)[key] = std::move(value); }

    const V *find(const K &key) const
    {
        const qsizetype at = positionOf(key);
        return at < 0 ? nullptr : &m_items[size_t(at)].second;
    }
    V *find(const K &key)
    {
        const qsizetype at = positionOf(key);
        return at < 0 ? nullptr : &m_items[size_t(at)].second;
    }
    V value(const K &key, const V &fallback = V{}) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // Removes `key` keeping the order of the others (linear).
    bool remove(const K &key)
    {
        const qsizetype at = positionOf(key);
        if (at < 0)
            return false;
        m_items.erase(m_items.begin() + at);
        if (!m_index.isEmpty()) {
            m_index.remove(key);
            for (qsizetype i = at; i < size(); ++i)
                m_index[m_items[size_t(i)].first] = i;
        }
        return true;
    }
    // Room for `count` keys, so that growing to them moves nothing.
    void reserve(qsizetype count)
    {
        m_items.reserve(size_t(count));
        if (count > kWalkedKeys)
            m_index.reserve(count);
    }
    void clear()
    {
        m_items.clear();
        m_index.clear();
    }

    std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(m_items.size());
        for (const auto &item : m_items)
            out.push_back(item.first);
        return out;
    }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    bool operator==(const OrderedMap &other) const { return m_items == other.m_items; }

private:
    // Where `key` stands in m_items; -1 when it is not there. The table, once made,
    // answers for every key (it is kept when removals bring the map back to a few).
    qsizetype positionOf(const K &key) const
    {
        if (!m_index.isEmpty()) {
            const auto found = m_index.constFind(key);
            return found == m_index.constEnd() ? -1 : *found;
        }
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].first == key)
                return qsizetype(i);
        return -1;
    }
    void indexEveryKey()
    {
        for (qsizetype i = 0; i < size(); ++i)
            m_index.insert(m_items[size_t(i)].first, i);
    }

    std::vector<value_type> m_items;
    QHash<K, qsizetype> m_index;
};

} // namespace tesk
