#pragma once

#include "content/models/content_visual_item.h"
#include "content/models/epg_library.h"
#include "content/models/media_item.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tesk {

// Finds a playlist channel's programmes although playlists and guides spell channel
// names differently: every guide channel id and display name is filed under itself,
// its normalised form and its cleaned form; the first list filed under a key keeps
// it, and ids are filed before display names. The lists are the guide's own,
// shared. An empty derived key is never filed or looked up: it would match
// unrelated channels ("UK" and "US" both clean to nothing).
class EpgProgramsIndex {
public:
    static EpgProgramsIndex fromLibrary(const EpgLibrary &library);

    // Tries "tvg-id", "tvg-name" and the title (each trimmed, blank ones skipped), each
    // first exactly, then normalised, then cleaned; the first non-empty list found.
    EpgProgramList lookup(const ContentVisualItem &item) const;

    bool isEmpty() const { return m_exact.isEmpty() && m_normalized.isEmpty() && m_cleaned.isEmpty(); }
    qsizetype keyCount() const { return m_exact.size() + m_normalized.size() + m_cleaned.size(); }

private:
    void add(const QString &key, const EpgProgramList &list);

    QHash<QString, EpgProgramList> m_exact;
    QHash<QString, EpgProgramList> m_normalized;
    QHash<QString, EpgProgramList> m_cleaned;
};

// Lower case with only letters and digits kept: ASCII ones (a-z, 0-9) and those of
// every other script (with the marks their letters are written with), so that names
// in other scripts key to themselves rather than to their Latin part or to nothing.
// Letters and digits written in a compatibility form (superscript, full-width, ...)
// or as small capitals count as the plain ones: "ᴴᴰ", "ＨＤ" and "ʜᴅ" key as "hd".
QString normEpgKey(const QString &text);
// With letters folded as above: quality words, country and copy words (each a whole
// ASCII word) and bracketed parts removed, then normEpgKey's rule.
QString cleanChannelName(const QString &name);

// The channel's programmes; empty when the guide has none at all.
EpgProgramList epgProgramsForChannel(const ContentVisualItem &item, const EpgLibrary &library,
                                     const EpgProgramsIndex &index);
// The programme on air at `nowMs` (start < now < stop), or none.
std::optional<EpgProgram> epgCurrentProgram(const ContentVisualItem &item, const EpgLibrary &library,
                                            const EpgProgramsIndex &index, qint64 nowMs);
// "Ahora · " + the title on air now (process clock), or none. Not translated.
std::optional<QString> epgNowPlayingLabel(const ContentVisualItem &item, const EpgLibrary &library,
                                          const EpgProgramsIndex &index);
ContentVisualItem epgLookupItemFromMedia(const MediaItem &media);
std::optional<QString> epgNowPlayingLabelForMedia(const MediaItem &media, const EpgLibrary &library,
                                                  const EpgProgramsIndex &index);

} // namespace tesk
