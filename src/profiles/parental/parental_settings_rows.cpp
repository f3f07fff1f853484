/*
 * Builds the row lists of the parental settings pages from the state and values passed in, keeping
 * nothing between calls. The small helpers make a plain row, a header or a disabled row, and the
 * page functions put these together in display order. The row ids are a contract with
 * ParentalSettingsScreen, which compares fixed ids and cuts prefixes such as "filter_" off by
 * length. Changing an id or prefix here therefore needs the same change there.
 */
#include "profiles/parental/parental_settings_rows.h"
#include "shell/ui/icon_name.h"

#include "platform/i18n/app_strings.h"
#include "profiles/parental/content_filters.h"

namespace tesk::ParentalSettingsRows {

namespace {

const QColor kBlue(0xFF1E88E5);
const QColor kGreen(0xFF34C78A);
const QColor kOrange(0xFFFF9800);
const QColor kRed(0xFFE53935);
const QColor kFaint(0x66FFFFFF);

// The strings are taken by value and moved into the row, so callers can pass temporaries without a
// further copy. Whatever is left out stays empty, and the accent stays unset.
TvSettingsRow row(QString id, QString title, QString subtitle = {}, QString icon = {}, std::optional<QColor> accent = {})
{
    TvSettingsRow made;
    made.id = std::move(id);
    made.title = std::move(title);
    made.subtitle = std::move(subtitle);
    made.icon = std::move(icon);
    made.accent = accent;
    return made;
}

TvSettingsRow header(QString id, QString title)
{
    TvSettingsRow made = row(std::move(id), std::move(title));
    made.isHeader = true;
    return made;
}

TvSettingsRow disabled(TvSettingsRow made)
{
    made.disabled = true;
    return made;
}

// Fills in the first "{n}" only: in "Perfil: {n}" the marker is at index 8, and the three
// characters from there become the name. A translation without the marker comes back unchanged,
// and a name that itself contains "{n}" is not expanded again.
QString withName(const QString &translated, const QString &name)
{
    QString text = translated;
    const int at = int(text.indexOf(QStringLiteral("{n}")));
    return at < 0 ? text : text.replace(at, 3, name);
}

QString toggle(bool on)
{
    return on ? QStringLiteral("toggle_on") : QStringLiteral("toggle_off");
}

} // namespace

// The ids "pin", "lists", "filters" and "apply_profiles" are the ones openSection() knows; the
// header and the profile row only inform.
QList<TvSettingsRow> main(const ParentalControlState &state, bool unlocked, const LocalProfile &active, int profileCount)
{
    QList<TvSettingsRow> rows;
    rows << header(QStringLiteral("about"), AppStrings::tr("PIN, listas y filtros — bloqueo por perfil"));
    rows << disabled(row(QStringLiteral("profile_scope"), withName(AppStrings::tr("Perfil: {n}"), active.name),
                         AppStrings::tr("Los bloqueos se guardan por perfil"), "person"_icon, active.qcolor()));
    // The text for no PIN is the starting value; an unlocked session is mentioned only while a PIN
    // is set, since without one there is nothing to unlock.
    QString pinSubtitle = AppStrings::tr("Sin PIN · pulsa para activar");
    if (state.pinEnabled)
        pinSubtitle = unlocked ? AppStrings::tr("Activo · sesión desbloqueada") : AppStrings::tr("PIN configurado");
    rows << row(QStringLiteral("pin"), AppStrings::tr("Control de acceso (PIN)"), pinSubtitle,
                state.pinEnabled ? "lock"_icon : "lock_open"_icon, state.pinEnabled ? kBlue : kGreen);
    rows << row(QStringLiteral("lists"), AppStrings::tr("Listas bloqueadas"),
                state.blockedPlaylistIds.isEmpty()
                    ? AppStrings::tr("Ninguna lista bloqueada")
                    : QString::number(state.blockedPlaylistIds.size()) + QLatin1Char(' ') + AppStrings::tr("bloqueada(s)"));
    // Counts the known filters that are switched on instead of taking the size of the stored list,
    // so an id that matches no known filter is left out: three stored ids with one unknown give 2.
    int enabledFilters = 0;
    for (const ContentFilter &filter : ContentFilter::all())
        enabledFilters += state.enabledFilterIds.contains(filter.id) ? 1 : 0;
    rows << row(QStringLiteral("filters"), AppStrings::tr("Filtros de contenido"),
                enabledFilters == 0 ? AppStrings::tr("Sin filtros activos")
                                    : QString::number(enabledFilters) + QLatin1Char(' ') + AppStrings::tr("filtro(s) activo(s)"));
    // With a single profile there is nobody to copy to, so the row is left out.
    if (profileCount > 1)
        rows << row(QStringLiteral("apply_profiles"), AppStrings::tr("Aplicar bloqueos a otros perfiles"),
                    AppStrings::tr("Copiar a todos o a un perfil"), "groups"_icon, kBlue);
    return rows;
}

// Without a PIN the setup row is the whole page, as changing, unlocking and recovering all need
// one.
QList<TvSettingsRow> pin(const ParentalControlState &state, bool unlocked)
{
    if (!state.pinEnabled)
        return {row(QStringLiteral("pin_setup"), AppStrings::tr("Activar control parental"),
                    AppStrings::tr("Configura un PIN de 4 dígitos"), "lock_open"_icon, kGreen)};
    QList<TvSettingsRow> rows;
    rows << row(QStringLiteral("pin_change"), AppStrings::tr("Cambiar PIN"),
                unlocked ? AppStrings::tr("Sesión desbloqueada") : AppStrings::tr("Requiere PIN actual"), "lock"_icon);
    // Both rows carry the id "pin_lock": the screen asks the service whether a session is running
    // when the row is chosen, so a row drawn just before the session ended still leads to the
    // right action.
    if (unlocked)
        rows << row(QStringLiteral("pin_lock"), AppStrings::tr("Bloquear ahora"), AppStrings::tr("Vuelve a activar el bloqueo"),
                    "lock"_icon, kOrange);
    else
        rows << row(QStringLiteral("pin_lock"), AppStrings::tr("Desbloquear sesión"), AppStrings::tr("Acceso temporal 30 min"),
                    "lock_open"_icon, kBlue);
    rows << row(QStringLiteral("pin_disable"), AppStrings::tr("Desactivar control parental"),
                AppStrings::tr("Requiere PIN actual"), QString(), kRed);
    // A forgotten PIN is not the end: the recovery code shown at setup switches it off.
    rows << row(QStringLiteral("pin_recover"), AppStrings::tr("¿Olvidaste tu PIN?"),
                AppStrings::tr("Usa tu código de recuperación"), "key"_icon);
    return rows;
}

// Three cases are kept apart: nullopt is still loading, an empty list means that no playlists are
// configured, and anything else gives one row per playlist. The first two answer with a single
// disabled row.
QList<TvSettingsRow> lists(const std::optional<PlaylistSourceList> &playlists, const QStringList &blocked)
{
    if (!playlists)
        return {disabled(row(QStringLiteral("loading"), AppStrings::tr("Cargando…"), {}, "hourglass_empty"_icon))};
    if (playlists->isEmpty())
        return {disabled(row(QStringLiteral("empty"), AppStrings::tr("No hay listas configuradas"),
                             AppStrings::tr("Añade una lista en Listas IPTV"), "info"_icon))};
    QList<TvSettingsRow> rows{header(QStringLiteral("hint"), AppStrings::tr("OK bloquea/desbloquea la lista"))};
    for (const PlaylistSource &playlist : *playlists) {
        const bool isBlocked = blocked.contains(playlist.id);
        // The id is "list_" and the playlist id; the screen drops those five characters to get the
        // playlist back.
        TvSettingsRow made = row(QStringLiteral("list_") + playlist.id, playlist.name,
                                 isBlocked ? AppStrings::tr("Bloqueada · oculta del contenido") : AppStrings::tr("Visible"),
                                 isBlocked ? "lock"_icon : "lock_open"_icon, isBlocked ? kRed : kGreen);
        made.trailing = toggle(isBlocked);
        rows << made;
    }
    return rows;
}

// One switch row per known filter, in the order of ContentFilter::all(), then the row that leads
// to the custom keywords.
QList<TvSettingsRow> filters(const ParentalControlState &state)
{
    QList<TvSettingsRow> rows;
    for (const ContentFilter &filter : ContentFilter::all()) {
        const bool on = state.enabledFilterIds.contains(filter.id);
        // The crossed-out eye stands for a filter that is on, because a filter that is on hides
        // content.
        TvSettingsRow made = row(QStringLiteral("filter_") + filter.id, AppStrings::tr(filter.name),
                                 AppStrings::tr(filter.description),
                                 on ? "visibility_off"_icon : "visibility"_icon, on ? kBlue : kFaint);
        made.trailing = toggle(on);
        rows << made;
    }
    // Previews at most the first three keywords: with five stored, the last two are not shown
    // here.
    TvSettingsRow custom = row(QStringLiteral("custom_keywords"), AppStrings::tr("Palabras clave propias"),
                               state.customKeywords.isEmpty() ? AppStrings::tr("Añadir hasta 10 palabras")
                                                              : state.customKeywords.mid(0, 3).join(QStringLiteral(", ")),
                               "tune"_icon);
    custom.trailing = QStringLiteral("chevron");
    rows << custom;
    return rows;
}

// The add row stays usable when the list is full; the screen refuses the eleventh word. The 10 in
// the text is written out, so it has to follow ParentalControlService::kMaxKeywords by hand.
QList<TvSettingsRow> keywords(const ParentalControlState &state)
{
    QList<TvSettingsRow> rows;
    rows << row(QStringLiteral("add"), AppStrings::tr("Añadir palabra"),
                QStringLiteral("%1/10 · ").arg(state.customKeywords.size()) + AppStrings::tr("oculta contenido que la contenga"),
                "add"_icon, kGreen);
    if (state.customKeywords.isEmpty())
        rows << disabled(row(QStringLiteral("empty"), AppStrings::tr("Sin palabras propias"),
                             AppStrings::tr("Añade palabras para ocultar contenido"), "info"_icon));
    // The keyword itself is the rest of the id after "kw_", which is how the screen knows what to
    // remove.
    for (const QString &keyword : state.customKeywords)
        rows << row(QStringLiteral("kw_") + keyword, keyword, AppStrings::tr("OK para quitar"), "label_off"_icon, kRed);
    return rows;
}

// Splits the profiles in one pass into the active one, which gives its name to the header, and the
// possible targets. If no profile has the active id, the name stays empty and every profile is
// listed as a target.
QList<TvSettingsRow> apply(const QList<LocalProfile> &profiles, const QString &activeId)
{
    QString activeName;
    QList<LocalProfile> others;
    for (const LocalProfile &profile : profiles) {
        if (profile.id == activeId)
            activeName = profile.name;
        else
            others << profile;
    }
    QList<TvSettingsRow> rows{header(QStringLiteral("hdr"), withName(AppStrings::tr("Copiar los bloqueos de {n} a:"), activeName))};
    // Returns before the "all" row, which would have nothing to act on.
    if (others.isEmpty()) {
        rows << disabled(row(QStringLiteral("none"), AppStrings::tr("No hay otros perfiles"),
                             AppStrings::tr("Crea más perfiles para copiar bloqueos"), "info"_icon));
        return rows;
    }
    rows << row(QStringLiteral("all"), AppStrings::tr("Todos los perfiles"), AppStrings::tr("Aplica los mismos bloqueos a todos"),
                "groups"_icon, kBlue);
    // The prefix "pf_" keeps profile ids apart from the fixed ids, so even a profile with the id
    // "all" could not be taken for the row that copies to everyone.
    for (const LocalProfile &profile : others)
        rows << row(QStringLiteral("pf_") + profile.id, profile.name, AppStrings::tr("Copiar bloqueos a este perfil"),
                    "person"_icon, profile.qcolor());
    return rows;
}

} // namespace tesk::ParentalSettingsRows
