/*
 * Builds the option cards of the settings screen as plain values, computed from the arguments of
 * each call. The public builder hands language, email, clock format, decoder and device mode down
 * to one helper per larger category, and each helper shapes its cards through `card` before
 * `category` wraps them. Card texts are Spanish source strings that pass through AppStrings::tr,
 * while category titles come from a local table. Nothing is kept between calls, so a changed input
 * shows up only once the caller builds the catalogue again.
 */
#include "settings/section/settings_catalog.h"
#include "shell/ui/icon_name.h"

#include "platform/i18n/app_strings.h"
#include "settings/section/device_type_dialog.h"

namespace tesk {

namespace {

// The category titles are fixed words, chosen by the exact language code.
QString categoryTitle(SettingsCategoryId id, const QString &language)
{
    struct Titles {
        const char *es, *pt, *fr, *other;
    };
    // Rows are picked by position, so they have to stand in the order of SettingsCategoryId:
    // parentalControl is 2 and takes the third row. A new category needs its row at the matching
    // place, since the compiler does not tie the two together.
    static const Titles titles[] = {
        {"Cuenta", "Conta", "Compte", "Account"},
        {"Mis listas", "Minhas listas", "Mes listes", "My lists"},
        {"Control parental", "Controle parental", "Contrôle parental", "Parental control"},
        {"Avanzado", "Avançado", "Avancé", "Advanced"},
        {"Acerca de", "Sobre", "À propos", "About"},
    };
    // The index is used without a range check; `id` must be one of the enumerators that has a row.
    const Titles &t = titles[int(id)];
    // The comparison is exact and case-sensitive, so a code with a region such as "es-MX" matches
    // none of the branches and ends at the English title.
    if (language == QLatin1String("es"))
        return QString::fromUtf8(t.es);
    if (language == QLatin1String("pt"))
        return QString::fromUtf8(t.pt);
    if (language == QLatin1String("fr"))
        return QString::fromUtf8(t.fr);
    return QString::fromUtf8(t.other);
}

// A card whose title, subtitle and value are translated.
SettingsCardData card(const QString &language, const QString &title, const QString &subtitle, const QString &value,
                      QString icon, SettingsCardKind kind, SettingsAction action)
{
    SettingsCardData data;
    data.title = AppStrings::tr(title, language);
    // An empty text means the row has no such part, so it is kept empty rather than looked up as a
    // translation. The title has no such guard, because a card is expected to have one.
    data.subtitle = subtitle.isEmpty() ? QString() : AppStrings::tr(subtitle, language);
    data.value = value.isEmpty() ? QString() : AppStrings::tr(value, language);
    data.icon = std::move(icon);
    data.kind = kind;
    data.action = action;
    return data;
}

SettingsCategory category(SettingsCategoryId id, const QString &language, QString icon, const QString &subtitle,
                          QList<SettingsCardData> cards)
{
    // Aggregate initialisation follows the field order of SettingsCategory, where the subtitle
    // comes last, after the cards. Title and subtitle are both QString, so swapping them here
    // would still compile.
    return SettingsCategory{id, categoryTitle(id, language), std::move(icon), std::move(cards),
                            AppStrings::tr(subtitle, language)};
}

// Puts the fixed cards first and the cloud cards at the end, so signing in or out never shifts the
// fixed ones. The list has five cards when signed out and six when signed in, so index 5 is valid
// only with an email and a stored card index must be checked against the new list.
QList<SettingsCardData> accountCards(const QString &language, const std::optional<QString> &email, bool use24h)
{
    using K = SettingsCardKind;
    using A = SettingsAction;
    // The title goes in empty because `card` would translate it; title and value are assigned
    // afterwards to bypass the lookup.
    SettingsCardData languages = card(language, QString(), QStringLiteral("Idioma del menú y de los metadatos"),
                                      QString(), "translate"_icon, K::navigation, A::languageSettings);
    // Shown as they stand in every language.
    languages.title = QStringLiteral("Idioma / Language");
    languages.value = QStringLiteral("English · Español · Português · Français");
    SettingsCardData timeFormat = card(language, QStringLiteral("Formato de hora"),
                                       QStringLiteral("Formato horario para guias y etiquetas"), QString(),
                                       "access_time"_icon, K::navigation, A::timeFormat);
    // These two source strings also appear in timeFormatLabel; change them together, or the card
    // and that label will differ.
    timeFormat.value = AppStrings::tr(use24h ? QStringLiteral("24 horas") : QStringLiteral("12 horas (AM / PM)"), language);
    // The list copies `languages` and `timeFormat`, so both must be complete by now; later changes
    // to the locals would not reach the cards.
    QList<SettingsCardData> cards{
        languages,
        card(language, QStringLiteral("Renombrar perfil actual"), QStringLiteral("Cambia el nombre del perfil activo"),
             QStringLiteral("También: OK sobre tu perfil en menú → Perfil"), "drive_file_rename_outline"_icon, K::action,
             A::renameProfile),
        card(language, QStringLiteral("Cuentas IPTV"), QStringLiteral("Estado del servidor y vencimiento de suscripción"),
             QStringLiteral("Estado IPTV · vencimiento · conexiones"), "dns"_icon, K::navigation, A::accountProfile),
        timeFormat,
    };
    // Only the presence of the optional counts. An empty string inside it still means signed in
    // and gives both account cards, with no value text.
    if (!email) {
        cards << card(language, QStringLiteral("Iniciar sesión"), QString(), QString(), "login"_icon, K::navigation,
                      A::cloudSignIn);
        return cards;
    }
    SettingsCardData switchAccount =
            card(language, QStringLiteral("Cambiar cuenta"), QStringLiteral("Cierra sesión e inicia con otro email"),
                 QString(), "swap_horiz"_icon, K::action, A::cloudSwitchAccount);
    // The address is user data, so it is set directly instead of going through `card`, which would
    // treat it as a text to translate.
    switchAccount.value = *email;
    SettingsCardData signOut =
            card(language, QStringLiteral("Cerrar sesión"), QString(), QString(), "logout"_icon, K::action, A::cloudSignOut);
    signOut.value = *email;
    cards << switchAccount << signOut;
    return cards;
}

// Cards whose value or accent needs extra work are prepared as locals first; the rest are written
// in place in the returned list, which alone decides the order on screen.
QList<SettingsCardData> playerCards(const QString &language, DecoderPreference decoder, DeviceProfile::Setting mode)
{
    using K = SettingsCardKind;
    using A = SettingsAction;
    SettingsCardData device = card(language, QStringLiteral("Tipo de dispositivo"),
                                   QStringLiteral("D-pad para TV, táctil para móvil/tablet"), QString(), "devices",
                                   K::navigation, A::deviceType);
    // The label function already receives the language, so its result is assigned as it is;
    // passing it to `card` would translate it a second time. The decoder card below follows the
    // same rule.
    device.value = DeviceTypeDialogController::modeLabel(mode, language);
    SettingsCardData decoderCard = card(language, QStringLiteral("Decodificador de video"),
                                        QStringLiteral("Compatibilidad y rendimiento del player"), QString(),
                                        "high_quality"_icon, K::valuePicker, A::decoderPreference);
    decoderCard.value = decoderPreferenceLabel(decoder, language);
    SettingsCardData cache = card(language, QStringLiteral("Caché y almacenamiento"),
                                  QStringLiteral("Espacio usado y limpieza de metadatos"), QString(), "storage",
                                  K::navigation, A::cacheSettings);
    cache.value = AppStrings::tr(QStringLiteral("Imágenes · TMDB · EPG"), language);
    SettingsCardData recordings = card(language, QStringLiteral("Grabaciones"),
                                       QStringLiteral("Reproduce y elimina las grabaciones guardadas"),
                                       QStringLiteral("En este dispositivo"), "fiber_manual_record"_icon, K::navigation,
                                       A::openRecordings);
    // fromRgba keeps the alpha byte of the constant, here 0xFF, so the colour is opaque. The other
    // cards leave the accent unset.
    recordings.accent = QColor::fromRgba(SettingsCardData::kRecordingsAccent);
    return {
        device,
        decoderCard,
        card(language, QStringLiteral("Rendimiento IPTV"), QStringLiteral("Ajustes para listas grandes"),
             QStringLiteral("Imágenes · carga en segundo plano"), "speed"_icon, K::navigation, A::iptvPerformance),
        card(language, QStringLiteral("Metadatos y TMDB"), QStringLiteral("Posters, fondos y sinopsis"),
             QStringLiteral("Posters · sinopsis · Fanart"), "auto_awesome"_icon, K::navigation, A::metadataSettings),
        cache,
        recordings,
    };
}

} // namespace

// Takes the device mode as an argument, so a caller can build the catalogue for a chosen mode
// without touching the process-wide profile. The entries are ordered by hand: each title follows
// its id, but the place in the rail follows the position in this list.
QList<SettingsCategory> buildSettingsCategories(DecoderPreference decoder, const QString &language,
                                                const std::optional<QString> &email, bool use24h,
                                                DeviceProfile::Setting deviceMode)
{
    using K = SettingsCardKind;
    using A = SettingsAction;
    using C = SettingsCategoryId;
    const QString &l = language;
    return {
        category(C::account, l, "person_outline"_icon, QStringLiteral("Idioma, perfil y cuentas"),
                 accountCards(l, email, use24h)),
        category(C::playlistsAndData, l, "playlist_play"_icon, QStringLiteral("Añadir y gestionar tus listas"),
                 {card(l, QStringLiteral("Añadir lista"), QStringLiteral("M3U, Xtream, XMLTV y más"),
                       QStringLiteral("Elegir tipo de fuente"), "add_circle_outline"_icon, K::action, A::addPlaylist),
                  card(l, QStringLiteral("Listas IPTV y fuentes"), QStringLiteral("Gestiona M3U, Xtream y XMLTV"),
                       QStringLiteral("M3U · Xtream · XMLTV · más"), "playlist_add"_icon, K::navigation, A::openPlaylists),
                  card(l, QStringLiteral("Listas combinadas (Beta)"), QStringLiteral("Ver todas las listas en simultáneo"),
                       QStringLiteral("Grupos por lista"), "call_merge"_icon, K::navigation, A::multiListMode),
                  card(l, QStringLiteral("Orden de grupos"), QStringLiteral("Orden y normalizacion de categorias"),
                       QStringLiteral("Orden y normalización"), "sort"_icon, K::navigation, A::groupOrdering)}),
        category(C::parentalControl, l, "shield"_icon, QStringLiteral("PIN, listas y filtros de contenido"),
                 {card(l, QStringLiteral("Control Parental"), QStringLiteral("PIN, listas y filtros de contenido"),
                       QStringLiteral("PIN · listas · filtros"), "family_restroom"_icon, K::navigation,
                       A::parentalSettings)}),
        category(C::player, l, "tune"_icon, QStringLiteral("Reproductor, metadatos y almacenamiento"),
                 playerCards(l, decoder, deviceMode)),
        category(C::about, l, "info_outline"_icon, QStringLiteral("Versión e información de la aplicación"),
                 {card(l, QStringLiteral("Términos y privacidad"),
                       QStringLiteral("Leer los términos aceptados al usar la aplicación"), QStringLiteral("Leer aquí"),
                       "gavel"_icon, K::navigation, A::termsPrivacy)}),
    };
}

QList<SettingsCategory> buildSettingsCategories(DecoderPreference decoder, const QString &language,
                                                const std::optional<QString> &email, bool use24h)
{
    // The setting is read at the moment of the call, so a later change of the device type needs
    // another build to appear on its card.
    return buildSettingsCategories(decoder, language, email, use24h, DeviceProfile::instance().setting());
}

QString decoderPreferenceLabel(DecoderPreference preference, const QString &language)
{
    // With no default branch, a compiler that checks enum switches can point out a preference
    // added without a label. Automatic leaves the switch and shares the final return, which also
    // covers a value outside the enumerators.
    switch (preference) {
    case DecoderPreference::hardware:
        return AppStrings::tr(QStringLiteral("Hardware"), language);
    case DecoderPreference::software:
        return AppStrings::tr(QStringLiteral("Software (compatibilidad)"), language);
    case DecoderPreference::automatic:
        break;
    }
    return AppStrings::tr(QStringLiteral("Automático (recomendado)"), language);
}

QString timeFormatLabel(bool use24h)
{
    // No language is passed, unlike in accountCards, so this label can differ from the card when
    // the catalogue was built for another language than the current one.
    return AppStrings::tr(use24h ? QStringLiteral("24 horas") : QStringLiteral("12 horas (AM / PM)"));
}

} // namespace tesk
