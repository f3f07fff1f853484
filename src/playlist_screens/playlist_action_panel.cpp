/*
 * Turns a playlist source into the rows of its action panel and names its kind in a short tag.
 * Nothing is kept between calls, so rows built before a change to enabled, isDefault or
 * isProtected show the old state until they are built again.
 */
#include "playlist_screens/playlist_action_panel.h"
#include "shell/ui/icon_name.h"

#include "platform/i18n/app_strings.h"

namespace tesk {

QList<PlaylistActionItem> buildPlaylistActions(const PlaylistSource &source)
{
    const auto grey = QStringLiteral("lightGrey");
    const auto accent = QStringLiteral("accent");
    QList<PlaylistActionItem> items;
    // A row carries no action of its own: its position is what ties it to a PlaylistAction, so
    // rows may only be moved or added together with that enum.
    items.append({AppStrings::tr("Editar lista"), "edit"_icon, accent, false, std::nullopt});
    // The row shows what pressing it will do, not the present state: an enabled source gets
    // "Desactivar" with a grey pause icon.
    items.append({source.enabled ? AppStrings::tr("Desactivar") : AppStrings::tr("Activar"),
                  source.enabled ? "pause"_icon : "play_arrow"_icon, source.enabled ? grey : accent,
                  false, std::nullopt});
    // One flag both disables the row and fills its second line, so a disabled row also says why.
    items.append({AppStrings::tr("Marcar como predeterminada"), "star"_icon, QStringLiteral("amber"),
                  source.isDefault,
                  source.isDefault ? std::optional<QString>(AppStrings::tr("Ya es la predeterminada")) : std::nullopt});
    // Protection blocks only deletion; the edit and enable rows do not look at it.
    items.append({AppStrings::tr("Eliminar"), "delete"_icon, QStringLiteral("red"), source.isProtected,
                  source.isProtected ? std::optional<QString>(AppStrings::tr("Contenido incluido en TESK Player"))
                                     : std::nullopt});
    items.append({AppStrings::tr("Cancelar"), "close"_icon, grey, false, std::nullopt});
    return items;
}

QString playlistKindTag(PlaylistType type)
{
    switch (type) {
    case PlaylistType::m3u: return QStringLiteral("M3U");
    case PlaylistType::xtream: return QStringLiteral("Xtream");
    // Stalker and provider-code sources keep their own tags here, although formModeForType shows
    // them in the M3U form.
    case PlaylistType::stalker: return QStringLiteral("Stalker");
    case PlaylistType::providerCode: return QStringLiteral("Provider");
    case PlaylistType::xmltv: return QStringLiteral("XMLTV");
    case PlaylistType::hdhomerun: return QStringLiteral("HDHomeRun");
    case PlaylistType::jellyfin: return QStringLiteral("Jellyfin");
    case PlaylistType::emby: return QStringLiteral("Emby");
    case PlaylistType::plex: return QStringLiteral("Plex");
    }
    return QStringLiteral("M3U");
}

} // namespace tesk
