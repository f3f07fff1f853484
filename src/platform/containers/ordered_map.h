#pragma once

#include <QHash>

#include <utility>
#include <vector>

namespace tesk {

// A map that iterates in the order keys were first inserted ("in the order first
// seen"). Assigning to an existing key keeps its place. Lookups are hashed.
template <typename K, typename V>
class OrderedMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    bool contains(const K &key) const { return m_index.contains(key); }
    qsizetype size() const { return qsizetype(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // The value of `key`, inserted default-constructed at the end when missing.
    V &operator[](const K &key)
    {
        auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            return m_items[*found].second;
        m_index.insert(key, qsizetype(m_items.size()));
        m_items.emplace_back(key, V{});
        return m_items.back().second;
    }
    void insert(const K &key, V value) { (*this)[key] = std::move(value); }

    const V *find(const K &key) const
    {
        auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_items[*found].second;
    }
    V *find(const K &key)
    {
        auto found = m_index.constFind(key);
        return found == m_index.constEnd() ? nullptr : &m_items[*found].second;
    }
    V value(const K &key, const V &fallback = V{}) const
    {
        const V *v = find(key);
        return v ? *v : fallback;
    }

    // Removes `key` keeping the order of the others (linear).
    bool remove(const K &key)
    {
        auto found = m_index.constFind(key);
        if (found == m_index.constEnd())
            return false;
        const qsizetype at = *found;
        m_items.erase(m_items.begin() + at);
        m_index.remove(key);
        for (qsizetype i = at; i < qsizetype(m_items.size()); ++i)
            m_index[m_items[i].first] = i;
        return true;
    }
    // Room for `count` keys, so that growing to them moves nothing.
    void reserve(qsizetype count)
    {
        m_items.reserve(size_t(count));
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
    std::vector<value_type> m_items;
    QHash<K, qsizetype> m_index;
};

} // namespace tesk
