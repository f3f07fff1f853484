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
// is skipped without a lookup, and the parser's entries of one group share its text:
// the same characters at the same place need no comparing.
QStringList distinctGroupTitles(const M3UEntryList &entries)
{
    QStringList titles;
    QSet<QString> seen;
    const QString *previous = nullptr;
    const auto sameAsPrevious = [&previous](const QString &group) {
        return previous
               && ((previous->constData() == group.constData() && previous->size() == group.size())
                   || *previous == group);
    };
    for (const M3UEntry &entry : entries) {
        if (entry.group.isEmpty() || sameAsPrevious(entry.group))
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

// The same for an entry's address. Nearly every address has a kept start ("http://
// host:port/…") whose first characters alone decide: only an address without one is
// written out whole (a hundred thousand of them took the channels' section a tenth of
// its parse).
bool isInvalidStreamUrl(const EntryAddress &url)
{
    const QStringView start = url.prefix();
    qsizetype at = 0;
    while (at < start.size() && start.at(at).isSpace())
        ++at;
    constexpr QStringView placeholder = u"m3u_";
    if (start.size() - at >= placeholder.size())
        return start.sliced(at).startsWith(placeholder, Qt::CaseInsensitive);
    return url.withView([](QStringView text) { return isInvalidStreamUrl(text); });
}

} // namespace

bool hasInvalidStreamUrl(const M3UEntryList &entries)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const M3UEntry &entry) { return isInvalidStreamUrl(entry.url); });
}

} // namespace tesk::index_helpers
