#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace tesk {

// Group titles in an order of their own, kept as places in the list they come from:
// the order of a million groups costs four bytes a group, not a copy of the titles.
// Copies share both lists.
class OrderedTitles {
public:
    OrderedTitles() = default;
    // The titles in their own order.
    explicit OrderedTitles(QStringList titles);
    // The titles at `places`, in that order.
    OrderedTitles(QStringList titles, const std::vector<qsizetype> &places);

    qsizetype size() const { return m_places.size(); }
    bool isEmpty() const { return m_places.isEmpty(); }
    const QString &at(qsizetype i) const { return m_titles[m_places[i]]; }
    QStringList toList() const;
    // Whether both are copies of one.
    bool sharesPlacesWith(const OrderedTitles &other) const
    {
        return m_places.constData() == other.m_places.constData() && m_titles.constData() == other.m_titles.constData();
    }

    // Leaves out the titles `drop` gives true for.
    template <typename Drop>
    void removeIf(const Drop &drop)
    {
        m_places.removeIf([&](quint32 place) { return drop(std::as_const(m_titles)[place]); });
    }

private:
    QStringList m_titles;
    QList<quint32> m_places; // a list never holds 2^32 groups
};

} // namespace tesk
