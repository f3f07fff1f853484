#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace tesk {

// One row of a list column: the group's id (for pinned and all-rows the Spanish
// label) and the name shown.
struct ListColumnRow {
    QString id;
    QString displayName;

    friend bool operator==(const ListColumnRow &, const ListColumnRow &) = default;
};

// The rows of a list column. A list can carry a million groups, and a live TV or radio
// group's row shows its own title: the names are kept for the first rows only, up to
// the last row shown by another name (the pinned rows on top; films' and series' rows,
// shown by display names), and every row past them shows its id. A million rows take
// one list of shared titles, not two.
class ListColumnRows {
public:
    ListColumnRows() = default;
    ListColumnRows(std::initializer_list<ListColumnRow> rows);

    void reserve(qsizetype rows) { m_ids.reserve(rows); }
    void append(const ListColumnRow &row);
    ListColumnRows &operator<<(const ListColumnRow &row)
    {
        append(row);
        return *this;
    }

    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    const QString &id(qsizetype row) const { return m_ids[row]; }
    const QString &displayName(qsizetype row) const { return row < m_names.size() ? m_names[row] : m_ids[row]; }
    ListColumnRow at(qsizetype row) const { return {id(row), displayName(row)}; }
    ListColumnRow operator[](qsizetype row) const { return at(row); }
    // The row, or an empty one past the rows.
    ListColumnRow value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : ListColumnRow(); }
    // Whether both share one block of rows (copies of one made list do).
    bool sharesRowsWith(const ListColumnRows &other) const
    {
        return m_ids.constData() == other.m_ids.constData() && m_names.constData() == other.m_names.constData();
    }

    friend bool operator==(const ListColumnRows &a, const ListColumnRows &b);

    class const_iterator {
    public:
        const_iterator(const ListColumnRows &rows, qsizetype row) : m_rows(&rows), m_row(row) {}
        ListColumnRow operator*() const { return m_rows->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        friend bool operator==(const const_iterator &, const const_iterator &) = default;

    private:
        const ListColumnRows *m_rows;
        qsizetype m_row;
    };
    const_iterator begin() const { return {*this, 0}; }
    const_iterator end() const { return {*this, size()}; }

private:
    QStringList m_ids;
    QStringList m_names; // the names of the first rows; never more than the ids
};

} // namespace tesk
