/*
 * Finds the full ids of stored ids whose query was emptied. The constructor collects these
 * candidates, `see` takes the current addresses one by one and notes which full ids reduce to each
 * candidate, and `recovered` gives the pairs that are unambiguous. The function at the end runs
 * this over the index's sections and hands the result to the user-content store, each time either
 * side signals a change.
 */
#include "profiles/user_content/query_less_id_recovery.h"

#include "content/history/entry_ids.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QUrl>

namespace tesk {

namespace {

// The last path segment of an address, without query or fragment.
QStringView lastSegmentOf(QStringView address)
{
    qsizetype end = address.size();
    for (qsizetype i = 0; i < address.size(); ++i) {
        if (address[i] == u'?' || address[i] == u'#') {
            end = i;
            break;
        }
    }
    const QStringView path = address.first(end);
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and keeps the whole text;
    // "a/play.php?ch=7" gives "play.php".
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

QueryLessIdRecovery::QueryLessIdRecovery(const QStringList &storedIds)
{
    for (const QString &id : storedIds) {
        // Such ids are addresses whose query was emptied: they end in "?".
        if (!id.contains(QLatin1String("://")) || !id.endsWith(QLatin1Char('?')))
            continue;
        m_candidates.insert(id);
        m_lastSegments.insert(lastSegmentOf(id).toString());
    }
}

void QueryLessIdRecovery::see(const QString &address)
{
    if (m_candidates.isEmpty() || address.isEmpty())
        return;
    // Most addresses of a large list stop here, without a copy.
    const QStringView segment = lastSegmentOf(address);
    // fromRawData wraps the characters of `address` without copying; the key is used for this
    // lookup only, while `address` is alive.
    const bool known = m_lastSegments.contains(QString::fromRawData(segment.data(), segment.size()))
                       // the emptied form decodes escapes of plain characters
                       || (segment.contains(u'%')
                           && m_lastSegments.contains(QUrl::fromPercentEncoding(segment.toUtf8())));
    if (!known)
        return;
    // A candidate that is itself the list id of a current address already names an entry, so
    // `recovered` must leave it alone.
    const QString listed = userListId(address);
    if (m_candidates.contains(listed))
        m_current.insert(listed);
    const QString queryLess = queryLessListId(address);
    if (m_candidates.contains(queryLess))
        m_met[queryLess].insert(listed);
}

QHash<QString, QString> QueryLessIdRecovery::recovered() const
{
    QHash<QString, QString> out;
    for (auto it = m_met.cbegin(); it != m_met.cend(); ++it) {
        // The ids form a set, so one address seen in two sections counts once. A candidate met by
        // "play.php?ch=1" and "play.php?ch=2" has two ids and is left out; met by the first alone,
        // it is mapped to it.
        if (it.value().size() != 1 || m_current.contains(it.key()))
            continue;
        const QString &full = *it.value().cbegin();
        if (full != it.key())
            out.insert(it.key(), full);
    }
    return out;
}

void followIndexForQueryLessIds(PlaylistIndexReader &index, UserContentStateRepository &userContent)
{
    // replaceIds emits `changed`, which runs this again from within; that ends because replaceIds
    // emits nothing when both lists stay the same.
    auto recover = [&index, &userContent] {
        if (!userContent.isLoaded())
            return;
        QueryLessIdRecovery recovery(userContent.myList() + userContent.history());
        if (recovery.isEmpty())
            return;
        const PlaylistIndex sections = index.index();
        for (const M3UEntryList *entries : {&sections.live, &sections.radio, &sections.channels247, &sections.movies}) {
            for (const M3UEntry &entry : *entries)
                recovery.see(entry.url);
        }
        userContent.replaceIds(recovery.recovered());
    };
    // Both directions are needed because the index and the lists may load in either order. Each
    // object is the context of the other's signal, so the connections end when one of them is
    // destroyed.
    QObject::connect(&index, &PlaylistIndexReader::changed, &userContent, recover);
    QObject::connect(&userContent, &UserContentStateRepository::changed, &index, recover);
}

} // namespace tesk
