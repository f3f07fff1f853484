// What the playlist manager's views draw: rows, panel rows, form fields and texts.
#include "playlist_screens/playlist_manager_screen.h"
#include "shell/ui/icon_name.h"

#include "platform/i18n/app_strings.h"
#include "content/security/credential_masker.h"
#include "playlist/loader/free_catalog_seeder.h"
#include "playlist_screens/playlist_action_panel.h"

#include <QVariantMap>

namespace tesk {

namespace {

// The switch has no default on purpose of coverage: a compiler that warns about unhandled
// enumerators points here when a type is added. The return after it serves a value outside the
// enumerators.
QString iconForType(PlaylistType type)
{
    switch (type) {
    case PlaylistType::m3u: return "link"_icon;
    case PlaylistType::xtream: return "dns"_icon;
    case PlaylistType::xmltv: return "event_note"_icon;
    case PlaylistType::hdhomerun: return "router"_icon;
    case PlaylistType::jellyfin:
    case PlaylistType::emby:
    case PlaylistType::plex: return "movie"_icon;
    case PlaylistType::providerCode: return "qr_code"_icon;
    case PlaylistType::stalker: return "tv"_icon;
    }
    return "link"_icon;
}

// Media servers and tuners give their items no stream address yet: their content is
// listed but neither shown nor played, which the row says plainly.
QString noteForType(PlaylistType type)
{
    switch (type) {
    case PlaylistType::hdhomerun:
    case PlaylistType::jellyfin:
    case PlaylistType::emby:
    case PlaylistType::plex:
        // Not in the translation tables, which are fixed: shown as written.
        return QStringLiteral("El servicio lista su contenido, pero aún no se muestra ni se reproduce");
    default:
        // An empty note means nothing to warn about; rows() still puts the "note" key in the map,
        // so the view always finds a string there.
        return QString();
    }
}

} // namespace

// --- What the views draw -------------------------------------------------------

QVariantList PlaylistManagerScreen::rows() const
{
    // One map per source, in the order playlists() gives them, so a row's position in the view is
    // also the source's position in that list. The rows are built afresh on every call.
    QVariantList out;
    for (const PlaylistSource &source : m_provider->playlists()) {
        // The view finds these values by key. Renaming a key here compiles without complaint but
        // leaves the view's lookup undefined, so both sides have to change together.
        out.append(QVariantMap{
                {QStringLiteral("name"), FreeCatalogSeeder::displayNameOf(source.id, source.name)},
                {QStringLiteral("kind"), playlistKindTag(source.type)},
                // Only the host and port: the address may carry panel credentials.
                {QStringLiteral("address"), CredentialMasker::maskUrl(source.source)},
                {QStringLiteral("icon"), iconForType(source.type)},
                {QStringLiteral("enabled"), source.enabled},
                {QStringLiteral("isDefault"), source.isDefault},
                {QStringLiteral("hasGuide"), source.epgUrl.has_value()},
                {QStringLiteral("note"), noteForType(source.type)},
        });
    }
    return out;
}

QVariantList PlaylistManagerScreen::actionRows() const
{
    QVariantList out;
    // Without a target there are no actions. The test has to come before the loop, which
    // dereferences the optional target.
    if (!m_actionTarget)
        return out;
    for (const PlaylistActionItem &item : buildPlaylistActions(*m_actionTarget)) {
        // The optional second line is flattened to an empty string, so the view tests for empty
        // text rather than for a missing value.
        out.append(QVariantMap{{QStringLiteral("label"), item.label},
                               {QStringLiteral("icon"), item.icon},
                               {QStringLiteral("colour"), item.colour},
                               {QStringLiteral("disabled"), item.disabled},
                               {QStringLiteral("secondLine"), item.secondLine.value_or(QString())}});
    }
    return out;
}

QString PlaylistManagerScreen::actionTitle() const
{
    // Uses the same display name function as rows(), so the panel's title matches the name on the
    // row it belongs to. Without a target the title is empty.
    return m_actionTarget ? FreeCatalogSeeder::displayNameOf(m_actionTarget->id, m_actionTarget->name) : QString();
}

QString PlaylistManagerScreen::actionKind() const
{
    return m_actionTarget ? playlistKindTag(m_actionTarget->type) : QString();
}

QString PlaylistManagerScreen::formTitle() const
{
    // These are plain literals that do not pass through AppStrings::tr, so they read the same in
    // every language.
    return m_editing ? QStringLiteral("Edit Source") : QStringLiteral("Add Source");
}

QVariantList PlaylistManagerScreen::formTypes() const
{
    QVariantList out;
    // The loop index is cast straight to a form mode, so the modes on offer must hold the enum
    // values 0 to kListedFormModes - 1 without a gap. A mode with a higher value gets no entry
    // here.
    for (int i = 0; i < kListedFormModes; ++i) {
        const auto mode = PlaylistFormMode(i);
        out.append(QVariantMap{{QStringLiteral("label"), formModeLabel(mode)},
                               {QStringLiteral("icon"), formModeIcon(mode)}});
    }
    return out;
}

QVariantList PlaylistManagerScreen::formFields() const
{
    QVariantList out;
    for (const PlaylistFormField &field : fieldsForMode(formMode())) {
        // The text is found by the field's input number, not by its position in the form. Kinds of
        // form that share an input therefore read the same stored text, and every input number
        // must be a valid index of m_inputs.
        const QString &value = m_inputs[size_t(field.input)];
        const bool hidden = field.kind == PlaylistFormField::Kind::hidden;
        // "input" uses the same numbering that fieldFor() compares with m_editingInput. The
        // masking happens here, before the map reaches the view: a hidden "abcd" leaves as four
        // bullets, while a field of another kind leaves with its text unchanged.
        out.append(QVariantMap{
                {QStringLiteral("label"), field.label},
                {QStringLiteral("hint"), field.hint},
                {QStringLiteral("input"), int(field.input)},
                {QStringLiteral("hidden"), hidden},
                // A hidden input shows one bullet per character, never the secret.
                {QStringLiteral("display"), hidden ? QString(value.size(), QChar(0x2022)) : value},
        });
    }
    return out;
}

namespace {

// The field of the form that edits `input`, if the current kind shows it.
std::optional<PlaylistFormField> fieldFor(PlaylistFormMode mode, int input)
{
    // The field is returned as a copy, so callers do not depend on how long the list from
    // fieldsForMode() lives.
    for (const PlaylistFormField &field : fieldsForMode(mode))
        if (int(field.input) == input)
            return field;
    return std::nullopt;
}

} // namespace

bool PlaylistManagerScreen::editingHidden() const
{
    // The field is looked up again on each call, so the answer follows the current form mode. When
    // that mode has no field for m_editingInput the result is false, and the label and hint below
    // are empty.
    const auto field = fieldFor(formMode(), m_editingInput);
    return field && field->kind == PlaylistFormField::Kind::hidden;
}

QString PlaylistManagerScreen::editingLabel() const
{
    const auto field = fieldFor(formMode(), m_editingInput);
    return field ? field->label : QString();
}

QString PlaylistManagerScreen::editingHint() const
{
    const auto field = fieldFor(formMode(), m_editingInput);
    return field ? field->hint : QString();
}

QVariantMap PlaylistManagerScreen::texts() const
{
    const int n = int(m_provider->playlists().size());
    // The count joins the number and a noun: 1 gives "1 fuente", while 0 and 2 give "0 fuentes"
    // and "2 fuentes". The heading for more source types is put in capitals after translation, so
    // its table key stays in normal case.
    return QVariantMap{
            {QStringLiteral("title"), AppStrings::tr("Gestor de listas")},
            {QStringLiteral("count"),
             QString::number(n) + QLatin1Char(' ') + (n == 1 ? AppStrings::tr("fuente") : AppStrings::tr("fuentes"))},
            {QStringLiteral("add"), AppStrings::tr("Añadir lista")},
            {QStringLiteral("empty"), AppStrings::tr("Aún no hay listas. Pulsa \"Añadir lista\" para empezar.")},
            {QStringLiteral("defaultTag"), AppStrings::tr("Predeterminada")},
            {QStringLiteral("moreSources"), AppStrings::tr("Más tipos de fuente").toUpper()},
            {QStringLiteral("hint"), AppStrings::tr("↑↓ navegar   ·   OK gestionar   ·   ← volver")},
    };
}

} // namespace tesk
