/*
 * Drives a vertical list of settings cards by keys or taps and turns the chosen card into one
 * call. Keys and taps both end in activate, which maps a card's index to its action, so the order
 * in cards, the number from cardCount and the branches in activate must agree. The account cards
 * depend on shell services that are looked up afresh on each call, so the list can grow during
 * this object's life.
 */
#include "features/playlists/presentation/playlists_settings_section.h"
#include "core/ui/icon_name.h"

#include "core/i18n/app_strings.h"
#include "core/navigation/shell_seams.h"
#include "features/playlists/presentation/playlist_manager_opener.h"

#include <QVariantMap>

namespace tesk {

namespace {

constexpr int kListCardCount = 2;

// Until the settings screen exists, this body also carries the parental-control and
// profile-name actions, once the services above the shell have plugged them in.
bool hasAccountCards()
{
    // Both callbacks must be set. With just one of them neither card is offered, so the indexes
    // after the fixed cards keep their meaning.
    return bool(ShellSeams::services().openParentalSettings) && bool(ShellSeams::services().renameActiveProfile);
}

// Gives 2 without the account actions and 4 with them, so the last valid index is 1 or 3.
int cardCount()
{
    return hasAccountCards() ? kListCardCount + 2 : kListCardCount;
}

} // namespace

PlaylistsSettingsSection::PlaylistsSettingsSection(Open open, QObject *parent)
    : KeyController(parent), m_open(std::move(open))
{
    // An empty callback is replaced here so that activate can call m_open without a check. The
    // lambda looks the opener up on each call, so a function set there later is still used.
    if (!m_open)
        m_open = [](bool openAddOnStart) { PlaylistManagerOpener::instance()(openAddOnStart); };
}

bool PlaylistsSettingsSection::handleKey(const KeyInput &input)
{
    if (!input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
        if (m_focus > 0) {
            --m_focus;
            emit changed();
        }
        return true;
    case KeyInput::Action::Down:
        // With 2 cards the focus goes from 0 to 1 and then stays. The key still counts as handled
        // at the edge, but nothing is emitted.
        if (m_focus < cardCount() - 1) {
            ++m_focus;
            emit changed();
        }
        return true;
    case KeyInput::Action::Ok:
        // Only the first press activates. A held key's repeats are reported as not handled, so
        // they can't open the manager again and again.
        if (input.isDown())
            activate(m_focus);
        return input.isDown();
    case KeyInput::Action::Left:
    case KeyInput::Action::Back:
        if (!input.isDown())
            return false;
        emit exitToMenu();
        return true;
    default:
        return false;
    }
}

void PlaylistsSettingsSection::tapCard(int index)
{
    // Out-of-range indexes must stop here, because the last branch of activate would open the
    // manager for them.
    if (index < 0 || index >= cardCount())
        return;
    m_focus = index;
    emit changed();
    activate(index);
}

void PlaylistsSettingsSection::activate(int index)
{
    // The services are checked again because calling an empty std::function throws.
    if (index == kListCardCount && hasAccountCards())
        ShellSeams::services().openParentalSettings();
    else if (index == kListCardCount + 1 && hasAccountCards())
        ShellSeams::services().renameActiveProfile();
    else
        m_open(index == 0); // addPlaylist and openPlaylists open the same manager; only the first its add form
}

QString PlaylistsSettingsSection::title() const
{
    // The category's name is a fixed word per language, not a translated key.
    const QString language = AppStrings::currentLocale();
    // The match is exact, and every other locale gets the English words.
    if (language == QLatin1String("es"))
        return QStringLiteral("Mis listas");
    if (language == QLatin1String("pt"))
        return QStringLiteral("Minhas listas");
    if (language == QLatin1String("fr"))
        return QStringLiteral("Mes listes");
    return QStringLiteral("My lists");
}

QString PlaylistsSettingsSection::subtitle() const
{
    return AppStrings::tr("Añadir y gestionar tus listas");
}

QVariantList PlaylistsSettingsSection::cards() const
{
    const auto card = [](QString title, QString subtitle, QString value, QString icon, QString kind) {
        return QVariantMap{{QStringLiteral("title"), title},       {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("value"), value},       {QStringLiteral("icon"), icon},
                           {QStringLiteral("kind"), kind}};
    };
    QVariantList list{card(AppStrings::tr("Añadir lista"), AppStrings::tr("M3U, Xtream, XMLTV y más"),
                           AppStrings::tr("Elegir tipo de fuente"), "add_circle_outline"_icon,
                           QStringLiteral("action")),
                      card(AppStrings::tr("Listas IPTV y fuentes"), AppStrings::tr("Gestiona M3U, Xtream y XMLTV"),
                           AppStrings::tr("M3U · Xtream · XMLTV · más"), "playlist_add"_icon,
                           QStringLiteral("navigation"))};
    // Appended last so that the fixed cards keep indexes 0 and 1; these become 2 and 3, as
    // activate expects.
    if (hasAccountCards()) {
        list << card(AppStrings::tr("Control Parental"), AppStrings::tr("PIN, listas y filtros de contenido"),
                     AppStrings::tr("PIN · listas · filtros"), "family_restroom"_icon,
                     QStringLiteral("navigation"))
             << card(AppStrings::tr("Renombrar perfil actual"), AppStrings::tr("Cambia el nombre del perfil activo"),
                     AppStrings::tr("También: OK sobre tu perfil en menú → Perfil"),
                     "drive_file_rename_outline"_icon, QStringLiteral("action"));
    }
    return list;
}

} // namespace tesk
