#include "shell/navigation/list_column_rows.h"

namespace tesk {

ListColumnRows::ListColumnRows(std::initializer_list<ListColumnRow> rows)
{
    reserve(qsizetype(rows.size()));
    for (const ListColumnRow &row : rows)
        append(row);
}

void ListColumnRows::append(const ListColumnRow &row)
{
    if (row.displayName != row.id) {
        // The rows between the named ones and this one show their ids: named by them.
        for (qsizetype i = m_names.size(); i < m_ids.size(); ++i)
            m_names.append(m_ids[i]);
        m_names.append(row.displayName);
    }
    m_ids.append(row.id);
}

bool operator==(const ListColumnRows &a, const ListColumnRows &b)
{
    if (a.m_ids != b.m_ids)
        return false;
    for (qsizetype row = 0; row < std::max(a.m_names.size(), b.m_names.size()); ++row)
        if (a.displayName(row) != b.displayName(row))
            return false;
    return true;
}

} // namespace tesk
