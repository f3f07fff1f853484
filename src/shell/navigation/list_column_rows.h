#pragma once

#include "catalog/grouping/ordered_titles.h"

#include <QList>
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
// group's row shows its own title: below a few rows on top (the pinned ones) come the
// ordered titles they are made of, as they are (four bytes a row), then the rows added
// one by one: a list of ids with names kept only as far as the last row shown by
// another name (films' and series' display names).
class ListColumnRows {
public:
    ListColumnRows() = default;
    ListColumnRows(std::initializer_list<ListColumnRow> rows);
    // `top` above one row per title, each shown by its title.
    ListColumnRows(QList<ListColumnRow> top, OrderedTitles titles);

    void reserve(qsizetype rows) { m_ids.reserve(rows); }
    void append(const ListColumnRow &row);
    ListColumnRows &operator<<(const ListColumnRow &row)
    {
        append(row);
        return *this;
    }

    qsizetype size() const { return m_top.size() + m_titles.size() + m_ids.size(); }
    bool isEmpty() const { return size() == 0; }
    const QString &id(qsizetype row) const;
    const QString &displayName(qsizetype row) const;
    ListColumnRow at(qsizetype row) const { return {id(row), displayName(row)}; }
    ListColumnRow operator[](qsizetype row) const { return at(row); }
    // The row, or an empty one past the rows.
    ListColumnRow value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : ListColumnRow(); }
    // Whether both share their blocks of rows (copies of one made list do).
    bool sharesRowsWith(const ListColumnRows &other) const;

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
    QList<ListColumnRow> m_top;
    OrderedTitles m_titles; // the rows below the top ones
    QStringList m_ids;      // the rows added below those
    QStringList m_names;    // the names of the first added rows; never more than the ids
};

} // namespace tesk
