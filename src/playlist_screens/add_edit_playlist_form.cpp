/*
 * Describes the playlist form for each source kind: its inputs, the positions of its buttons, its
 * label and its icon. fieldsForMode is the base for the layout: the field count and both button
 * positions are worked out from the size of its list, so an input added there moves Save and
 * Cancel with it. Labels and icons come from arrays indexed by the mode's number instead, and must
 * be kept in step by hand.
 */
#include "playlist_screens/add_edit_playlist_form.h"
#include "shell/ui/icon_name.h"

namespace tesk {

int fieldCountForMode(PlaylistFormMode mode)
{
    const int inputs = int(fieldsForMode(mode).size());
    // The two extra positions are Save and Cancel: m3u has 2 inputs and so 4 positions, 0 to 3. A
    // mode without inputs has no buttons either.
    return inputs == 0 ? 0 : inputs + 2;
}

int saveIndexForMode(PlaylistFormMode mode)
{
    const int inputs = int(fieldsForMode(mode).size());
    // Positions start at 0, so the number of inputs is also the first position after them: xtream
    // has inputs at 0 to 3 and Save at 4. -1 means there is no Save.
    return inputs == 0 ? -1 : inputs;
}

int cancelIndexForMode(PlaylistFormMode mode)
{
    const int inputs = int(fieldsForMode(mode).size());
    // The last position of the column, one below fieldCountForMode: 5 of 6 for xtream.
    return inputs == 0 ? -1 : inputs + 1;
}

QList<PlaylistFormField> fieldsForMode(PlaylistFormMode mode)
{
    using Kind = PlaylistFormField::Kind;
    using In = PlaylistInput;
    // A fixed hint, which says nothing about the length of a stored password.
    const QString bullets(8, QChar(0x2022));
    switch (mode) {
    case PlaylistFormMode::m3u:
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. My IPTV List"), Kind::text},
                {QStringLiteral("M3U URL"), In::address, QStringLiteral("https://example.com/playlist.m3u"), Kind::address}};
    case PlaylistFormMode::xtream:
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. My IPTV Service"), Kind::text},
                {QStringLiteral("SERVER URL"), In::server, QStringLiteral("http://example.com:8080"), Kind::address},
                {QStringLiteral("USERNAME"), In::user, QStringLiteral("your_username"), Kind::text},
                {QStringLiteral("PASSWORD"), In::password, bullets, Kind::hidden}};
    case PlaylistFormMode::xmltv:
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. My EPG Guide"), Kind::text},
                {QStringLiteral("EPG URL"), In::guide, QStringLiteral("https://example.com/guide.xml.gz"), Kind::address}};
    case PlaylistFormMode::hdhomerun:
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. Living Room Tuner"), Kind::text},
                {QStringLiteral("DEVICE HOST / IP"), In::address, QStringLiteral("192.168.1.50  or  hdhomerun.local"),
                 Kind::address}};
    // Both kinds ask for the same four inputs; only the example name differs.
    case PlaylistFormMode::jellyfin:
    case PlaylistFormMode::emby: {
        const QString product = mode == PlaylistFormMode::jellyfin ? QStringLiteral("Jellyfin") : QStringLiteral("Emby");
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. Home ") + product, Kind::text},
                {QStringLiteral("SERVER URL"), In::server, QStringLiteral("http://192.168.1.10:8096"), Kind::address},
                {QStringLiteral("USERNAME"), In::user, QStringLiteral("your_username"), Kind::text},
                {QStringLiteral("PASSWORD"), In::password, bullets, Kind::hidden}};
    }
    case PlaylistFormMode::plex:
        // The token uses the shared password input, so whatever reads the form finds it under
        // PlaylistInput::password. With three inputs, Save is at 3.
        return {{QStringLiteral("NAME"), In::name, QStringLiteral("e.g. Home Plex"), Kind::text},
                {QStringLiteral("SERVER URL"), In::server, QStringLiteral("http://192.168.1.10:32400"), Kind::address},
                {QStringLiteral("PLEX TOKEN"), In::password, QString(20, QLatin1Char('x')), Kind::hidden}};
    case PlaylistFormMode::providerCode:
        // The empty list is what makes the field count 0 and both button positions -1.
        return {};
    }
    return {};
}

QString formModeLabel(PlaylistFormMode mode)
{
    // Indexed by the mode's number, so the order must follow PlaylistFormMode. A new mode needs an
    // entry at the same place here and in formModeIcon.
    static const char *const labels[] = {"M3U URL", "Xtream Login", "XMLTV EPG", "HDHomeRun",
                                         "Jellyfin", "Emby",         "Plex",      "Provider Code"};
    return QString::fromUtf8(labels[int(mode)]);
}

QString formModeIcon(PlaylistFormMode mode)
{
    // Built once, on the first call, and in the same order as the labels.
    static const QString icons[] = {"link"_icon,           "login"_icon,          "tv"_icon,
                                    "router"_icon,         "movie_creation"_icon, "ondemand_video"_icon,
                                    "play_circle"_icon,    "qr_code"_icon};
    return icons[int(mode)];
}

PlaylistFormMode formModeForType(PlaylistType type)
{
    switch (type) {
    case PlaylistType::xtream: return PlaylistFormMode::xtream;
    case PlaylistType::xmltv: return PlaylistFormMode::xmltv;
    case PlaylistType::hdhomerun: return PlaylistFormMode::hdhomerun;
    case PlaylistType::jellyfin: return PlaylistFormMode::jellyfin;
    case PlaylistType::emby: return PlaylistFormMode::emby;
    case PlaylistType::plex: return PlaylistFormMode::plex;
    // The providerCode mode has no inputs, so showing such a source under it would leave a form
    // without fields or a Save button.
    case PlaylistType::m3u:
    case PlaylistType::stalker:
    case PlaylistType::providerCode: return PlaylistFormMode::m3u;
    }
    return PlaylistFormMode::m3u;
}

PlaylistFormMode listedFormMode(int typeIndex)
{
    // Clamped before the cast, so an index of -1 gives the first mode and one past the end gives
    // the last listed mode.
    return PlaylistFormMode(std::clamp(typeIndex, 0, kListedFormModes - 1));
}

} // namespace tesk
