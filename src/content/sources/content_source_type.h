#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tesk {

// The kind of a source as the loader and the adapters see it. The order differs from
// PlaylistType; a profile's kind is chosen from the playlist type by name. youtube,
// vimeo and custom have no playlist type and no adapter: they exist for their names.
enum class ContentSourceType { m3u, xtream, providerCode, xmltv, stalker, jellyfin, emby, plex, hdhomerun, youtube, vimeo, custom };

inline constexpr std::array<ContentSourceType, 12> kAllContentSourceTypes{
    ContentSourceType::m3u,      ContentSourceType::xtream, ContentSourceType::providerCode,
    ContentSourceType::xmltv,    ContentSourceType::stalker, ContentSourceType::jellyfin,
    ContentSourceType::emby,     ContentSourceType::plex,    ContentSourceType::hdhomerun,
    ContentSourceType::youtube,  ContentSourceType::vimeo,   ContentSourceType::custom};

// The value's name ("m3u", "providerCode", ...).
QString contentSourceTypeName(ContentSourceType type);
// The value of that exact name, or nullopt.
std::optional<ContentSourceType> contentSourceTypeFromName(const QString &name);
// The text shown to users and used in messages ("M3U / M3U Plus", "Stalker / MAG", ...).
QString contentSourceTypeDisplayName(ContentSourceType type);

} // namespace tesk
