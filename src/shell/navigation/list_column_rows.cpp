/*
 * Presents three stores as one run of rows: the top rows, the ordered titles, then the appended
 * ids. id() and displayName() find the store by subtracting each size in turn, so their order of
 * checks must stay the same. An appended row whose name equals its id gets no entry in m_names
 * until a later row needs one, which keeps m_names aligned with the start of m_ids.
 */
#include "shell/navigation/list_column_rows.h"

namespace tesk {

ListColumnRows::ListColumnRows(std::initializer_list<ListColumnRow> rows)
{
    reserve(qsizetype(rows.size()));
    for (const ListColumnRow &row : rows)
        append(row);
}

ListColumnRows::ListColumnRows(QList<ListColumnRow> top, OrderedTitles titles)
    : m_top(std::move(top)), m_titles(std::move(titles))
{
}

void ListColumnRows::append(const ListColumnRow &row)
{
    // Appending A, B, then C shown as X makes m_names A, B, X; a D shown as D after that adds
    // nothing to it.
    if (row.displayName != row.id) {
        // The rows between the named ones and this one show their ids: named by them.
        for (qsizetype i = m_names.size(); i < m_ids.size(); ++i)
            m_names.append(m_ids[i]);
        m_names.append(row.displayName);
    }
    m_ids.append(row.id);
}

const QString &ListColumnRows::id(qsizetype row) const
{
    if (row < m_top.size())
        return m_top[row].id;
    row -= m_top.size();
    return row < m_titles.size() ? m_titles.at(row) : m_ids[row - m_titles.size()];
}

const QString &ListColumnRows::displayName(qsizetype row) const
{
    if (row < m_top.size())
        return m_top[row].displayName;
    row -= m_top.size();
    if (row < m_titles.size())
        return m_titles.at(row);
    row -= m_titles.size();
    return row < m_names.size() ? m_names[row] : m_ids[row];
}

bool ListColumnRows::sharesRowsWith(const ListColumnRows &other) const
{
    // Compares the addresses of the list data, not the texts, so equal rows built apart can give
    // false.
    return m_top.constData() == other.m_top.constData() && m_titles.sharesPlacesWith(other.m_titles)
           && m_ids.constData() == other.m_ids.constData() && m_names.constData() == other.m_names.constData();
}

bool operator==(const ListColumnRows &a, const ListColumnRows &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row)
        if (a.id(row) != b.id(row) || a.displayName(row) != b.displayName(row))
            return false;
    return true;
}

} // namespace tesk
