#pragma once

#include "content/models/m3u_entry.h"

#include <QSet>
#include <QString>

namespace tesk {

// Drops repeated titles from flat result lists (search results, recent-title rails),
// where the same film often comes from several groups or providers.
struct FlatViewDedupe {
    QSet<QString> seenKeys;

    // Records `key`; true when it was not seen before (keep the entry).
    bool add(const QString &key)
    {
        const qsizetype before = seenKeys.size();
        seenKeys.insert(key);
        return seenKeys.size() != before;
    }

    // Lower-cased, common Latin accents folded, then only "0"-"9" and "a"-"z" kept.
    static QString normalize(const QString &text);
    // Section index, "|", and the normalised series title (or name when the entry
    // has none), e.g. "2|elnino2019".
    static QString keyFor(const M3UEntry &entry);
};

} // namespace tesk
