/*
 * Turns section counts into interface text. The summary walks its map in order, words each
 * positive count through countOf and joins the pieces, so both summaries in the header share one
 * wording.
 */
#include "playlist/loader/playlist_section_deltas.h"

#include "platform/i18n/app_strings.h"
#include "platform/i18n/counted_text.h"

#include <QStringList>

namespace tesk {

QString PlaylistSectionDeltas::countOf(ContentSection section, qint64 count)
{
    // Without a default case, compilers can warn when a new section lacks its wording; a value
    // outside the cases falls through to the bare number.
    switch (section) {
    case ContentSection::live:
        return countedText(count, AppStrings::tr(QStringLiteral("{n} canal")),
                                   AppStrings::tr(QStringLiteral("{n} canales")));
    case ContentSection::series:
        return countedText(count, AppStrings::tr(QStringLiteral("{n} serie")),
                                   AppStrings::tr(QStringLiteral("{n} series")));
    case ContentSection::movies:
        return countedText(count, AppStrings::tr(QStringLiteral("{n} película")),
                                   AppStrings::tr(QStringLiteral("{n} películas")));
    case ContentSection::radio:
        return countedText(count, AppStrings::tr(QStringLiteral("{n} radio")),
                                   AppStrings::tr(QStringLiteral("{n} radios")));
    case ContentSection::channels247:
        return countedText(count, AppStrings::tr(QStringLiteral("{n} canal 24/7")),
                                   AppStrings::tr(QStringLiteral("{n} canales 24/7")));
    }
    return QString::number(count);
}

QString PlaylistSectionDeltas::summaryOf(const OrderedMap<ContentSection, qint64> &counts)
{
    QStringList parts;
    // Zero counts add no piece and so no stray separator: live 1, series 0, radio 2 gives "1 canal
    // · 2 radios".
    for (const auto &[section, count] : counts)
        if (count > 0)
            parts << countOf(section, count);
    return parts.join(QStringLiteral(" · "));
}

} // namespace tesk
