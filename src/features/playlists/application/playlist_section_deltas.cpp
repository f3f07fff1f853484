/*
 * Turns per-section counts into one line of Spanish text, in the order the map holds them.
 */
#include "features/playlists/application/playlist_section_deltas.h"

#include <QStringList>

namespace tesk {

QString PlaylistSectionDeltas::sectionWord(ContentSection section)
{
    switch (section) {
    case ContentSection::live:
        return QStringLiteral("canales");
    case ContentSection::series:
        return QStringLiteral("series");
    case ContentSection::movies:
        return QStringLiteral("películas");
    case ContentSection::radio:
        return QStringLiteral("radios");
    case ContentSection::channels247:
        return QStringLiteral("canales 24/7");
    }
    // Reached only for a value outside the five sections handled above.
    return QString();
}

QString PlaylistSectionDeltas::summaryOf(const OrderedMap<ContentSection, qint64> &counts)
{
    QStringList parts;
    // Counts of 0 or less are skipped, so a map without positive counts gives an empty text.
    for (const auto &[section, count] : counts)
        if (count > 0)
            parts << QString::number(count) + u' ' + sectionWord(section);
    return parts.join(QStringLiteral(" · "));
}

} // namespace tesk
