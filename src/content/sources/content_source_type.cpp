/*
 * Converts source kinds to names, back again, and to display texts. The two switches are separate
 * tables, while the reverse lookup runs over the first one, so both directions share one spelling
 * of a name. A new kind needs a case in both switches and an entry in kAllContentSourceTypes.
 */
#include "content/sources/content_source_type.h"

namespace tesk {

QString contentSourceTypeName(ContentSourceType type)
{
    // Without a default label, compilers that check enum switches can warn about a kind left out.
    switch (type) {
    case ContentSourceType::m3u: return QStringLiteral("m3u");
    case ContentSourceType::xtream: return QStringLiteral("xtream");
    case ContentSourceType::providerCode: return QStringLiteral("providerCode");
    case ContentSourceType::xmltv: return QStringLiteral("xmltv");
    case ContentSourceType::stalker: return QStringLiteral("stalker");
    case ContentSourceType::jellyfin: return QStringLiteral("jellyfin");
    case ContentSourceType::emby: return QStringLiteral("emby");
    case ContentSourceType::plex: return QStringLiteral("plex");
    case ContentSourceType::hdhomerun: return QStringLiteral("hdhomerun");
    case ContentSourceType::youtube: return QStringLiteral("youtube");
    case ContentSourceType::vimeo: return QStringLiteral("vimeo");
    case ContentSourceType::custom: return QStringLiteral("custom");
    }
    // Reached only by a value outside the listed kinds.
    return QString();
}

std::optional<ContentSourceType> contentSourceTypeFromName(const QString &name)
{
    // The comparison is case-sensitive: "xtream" gives its kind, while "Xtream" matches nothing
    // and ends in nullopt.
    for (ContentSourceType type : kAllContentSourceTypes)
        if (contentSourceTypeName(type) == name)
            return type;
    return std::nullopt;
}

QString contentSourceTypeDisplayName(ContentSourceType type)
{
    // These texts end up in messages: vimeo becomes "Vimeo is not yet supported" in
    // ContentSourceRegistry::unsupportedResult.
    switch (type) {
    case ContentSourceType::m3u: return QStringLiteral("M3U / M3U Plus");
    case ContentSourceType::xtream: return QStringLiteral("Xtream Codes");
    case ContentSourceType::providerCode: return QStringLiteral("Provider Code");
    case ContentSourceType::xmltv: return QStringLiteral("XMLTV EPG");
    case ContentSourceType::stalker: return QStringLiteral("Stalker / MAG");
    case ContentSourceType::jellyfin: return QStringLiteral("Jellyfin");
    case ContentSourceType::emby: return QStringLiteral("Emby");
    case ContentSourceType::plex: return QStringLiteral("Plex");
    case ContentSourceType::hdhomerun: return QStringLiteral("HDHomeRun");
    case ContentSourceType::youtube: return QStringLiteral("YouTube");
    case ContentSourceType::vimeo: return QStringLiteral("Vimeo");
    case ContentSourceType::custom: return QStringLiteral("Custom");
    }
    return QString();
}

} // namespace tesk
