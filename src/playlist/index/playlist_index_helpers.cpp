#include "playlist/index/playlist_index_helpers.h"

#include <QSet>

#include <algorithm>

namespace tesk::index_helpers {

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Distinct non-empty group titles of the entries, in order of first appearance.
// Entries of one group mostly stand together, so a repeat of the previous title
// is skipped without a lookup.
QStringList distinctGroupTitles(const M3UEntryList &entries)
{
    QStringList titles;
    QSet<QString> seen;
    const QString *previous = nullptr;
    for (const M3UEntry &entry : entries) {
        if (entry.group.isEmpty() || (previous && *previous == entry.group))
            continue;
        previous = &entry.group;
        if (!seen.contains(entry.group)) {
            seen.insert(entry.group);
            titles.append(entry.group);
        }
    }
    return titles;
}

QStringList sortedByCharacterCode(QStringList titles)
{
    std::sort(titles.begin(), titles.end()); // QString's < compares UTF-16 code units
    return titles;
}

namespace {

// Read in place, without a trimmed and lower-cased copy of every address.
bool isInvalidStreamUrl(QStringView url)
{
    qsizetype start = 0;
    while (start < url.size() && url.at(start).isSpace())
        ++start;
    const QStringView rest = url.sliced(start);
    if (rest.trimmed().isEmpty())
        return true;
    return rest.startsWith(u"m3u_", Qt::CaseInsensitive);
}

} // namespace

bool hasInvalidStreamUrl(const M3UEntryList &entries)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const M3UEntry &entry) { return entry.url.withView(isInvalidStreamUrl); });
}

} // namespace tesk::index_helpers
