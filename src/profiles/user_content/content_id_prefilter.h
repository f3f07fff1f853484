#pragma once

#include "content/models/m3u_entry.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <vector>

namespace tesk {

// Tells, without working out an entry's content id (a title clean and a pattern match,
// the costliest step of matching a list against a whole films section), whether that
// id could be one of `ids`. Never says no to an entry whose id is listed: the cleaner
// only blanks or drops parts of a title, so every letter-and-digit run of the title in
// an id stands in the entry's lower-cased title; a title with other than ASCII text,
// or a listed id without title letters, makes every entry a candidate. The entries it
// lets through have their id worked out as before, so the answer is the same.
class ContentIdPrefilter {
public:
    explicit ContentIdPrefilter(const QStringList &ids);
    bool mayMatch(const M3UEntry &entry) const;

private:
    // A listed title id: its letter-and-digit runs, the longest first, and the last two
    // digits of its year (a year the title states in full or by those two digits).
    struct Key {
        QList<QByteArray> runs;
        QByteArray yearTail;
    };
    bool tmdbNumberListed(const QString &entryId) const;
    bool titleMayMatch(const QString &title) const;
    static bool holdsAllOf(const Key &key, const char *text, qsizetype size);

    bool m_everyEntry = false;
    QSet<qint64> m_tmdbNumbers;
    QList<Key> m_keys;
    // The keys whose longest run has three characters or more, found through its first
    // three (a bit per three-character code); the others are tried on every title.
    std::vector<bool> m_threeCharStarts;
    QHash<int, QList<int>> m_byStart;
    QList<int> m_shortKeys;
};

} // namespace tesk
