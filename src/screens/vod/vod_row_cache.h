#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// The last rows a films or series screen showed, by row label ("∅" for none): at most
// `kKeys`, the oldest stored row dropped first. It belongs to one index generation: a
// new `cacheGeneration` of the index empties it.
template <typename Row>
class VodRowCache {
public:
    static constexpr int kKeys = 12;

    // Empties the cache when `generation` is not the one its rows belong to.
    void followGeneration(qint64 generation)
    {
        if (generation == m_generation)
            return;
        clear();
        m_generation = generation;
    }
    void clear()
    {
        m_rows.clear();
        m_order.clear();
    }
    std::optional<Row> find(const QString &key) const
    {
        const auto found = m_rows.constFind(key);
        return found == m_rows.constEnd() ? std::nullopt : std::optional<Row>(*found);
    }
    void store(const QString &key, Row row)
    {
        if (m_rows.contains(key))
            m_order.removeOne(key);
        else if (m_order.size() >= kKeys)
            m_rows.remove(m_order.takeFirst());
        m_rows.insert(key, std::move(row));
        m_order << key;
    }
    // Oldest first.
    QStringList keys() const { return m_order; }

private:
    QHash<QString, Row> m_rows;
    QStringList m_order;
    qint64 m_generation = -1;
};

} // namespace tesk
