/*
 * Maps playlist sections to their stored names and indexes and back, and formats an entry for
 * diagnostics. The name switch is the single source of the spelling, since the reverse lookup
 * searches through it.
 */
#include "content/models/m3u_entry.h"

namespace tesk {

QString contentSectionName(ContentSection section)
{
    switch (section) {
    case ContentSection::live:
        return QStringLiteral("live");
    case ContentSection::series:
        return QStringLiteral("series");
    case ContentSection::movies:
        return QStringLiteral("movies");
    case ContentSection::radio:
        return QStringLiteral("radio");
    case ContentSection::channels247:
        return QStringLiteral("channels247");
    }
    // Reached only by a value outside the enumerators, which is then named as live.
    return QStringLiteral("live");
}

std::optional<ContentSection> contentSectionFromName(const QString &name)
{
    // The comparison is exact, so "Live" or " live" gives nullopt.
    for (ContentSection section : kAllContentSections)
        if (contentSectionName(section) == name)
            return section;
    return std::nullopt;
}

std::optional<ContentSection> contentSectionFromIndex(int index)
{
    if (index < 0 || index >= int(kAllContentSections.size()))
        return std::nullopt;
    // Works because each section sits in the array at its own numeric value: 4 gives channels247,
    // 5 gives nullopt. Reordering the array would change what stored indexes mean.
    return kAllContentSections[size_t(index)];
}

QString M3UEntry::toString() const
{
    return QLatin1Char('[') + contentSectionName(section).toUpper() + QStringLiteral("] ") + name
           + QStringLiteral(" (grupo: ") + group + QLatin1Char(')');
}

} // namespace tesk
