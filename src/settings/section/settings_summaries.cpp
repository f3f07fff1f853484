/*
 * Builds the title, icon and label-value rows of the settings' summary cards from the playlist
 * index, the guide status and the build settings. loadedContent() and about() fill a
 * SettingsContextSummary, and toVariant() turns it into nested maps and lists that QML can read.
 * Nothing is cached here, so a card shows the values of the moment it was built.
 */
#include "settings/section/settings_summaries.h"
#include "shell/ui/icon_name.h"

#include "build_settings.h"
#include "content/epg/epg_status_service.h"
#include "platform/i18n/app_strings.h"
#include "playlist/loader/playlist_loader.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QVariantList>

namespace tesk {

QVariantMap SettingsContextSummary::toVariant() const
{
    // A list of label and value maps keeps the row order; one map keyed by label would sort the
    // rows.
    QVariantList list;
    for (const auto &[label, value] : rows)
        list.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
    return QVariantMap{{QStringLiteral("title"), title},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("rows"), list},
                       {QStringLiteral("accent"), accent}};
}

std::optional<SettingsContextSummary> SettingsSummaries::loadedContent(const PlaylistIndexReader &index,
                                                                       const PlaylistLoader *loader,
                                                                       const EpgStatusService &guide)
{
    const bool loading = (loader && loader->state() == PlaylistLoadState::loading) ||
                         index.state().status == IndexLoadStatus::loading;
    const bool ready = index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
    // A reload over an index that is already ready with a manifest keeps its card; only a load
    // without one hides it.
    if (loading && !ready)
        return std::nullopt;
    // Without a manifest the total falls back to the entries loaded so far, as when nothing is
    // loading and no index is ready.
    const qint64 total = index.manifest() ? index.manifest()->total : index.state().loadedCount;
    SettingsContextSummary summary;
    summary.title = AppStrings::tr(QStringLiteral("Contenido cargado"));
    summary.icon = "playlist_play"_icon;
    // The {n} is filled in after translation, so the lookup key stays the same whatever the total.
    summary.rows = {
        {AppStrings::tr(QStringLiteral("Total indexado")), AppStrings::tr(QStringLiteral("{n} items")).replace(QStringLiteral("{n}"), QString::number(total))},
        {AppStrings::tr(QStringLiteral("Canales en vivo")),
         QString::number(index.manifestSectionCount(ContentSection::live))},
        {AppStrings::tr(QStringLiteral("Películas (VOD)")),
         QString::number(index.manifestSectionCount(ContentSection::movies))},
        {AppStrings::tr(QStringLiteral("Series (VOD)")),
         QString::number(index.manifestSectionCount(ContentSection::series))},
        {AppStrings::tr(QStringLiteral("Guía EPG")), guide.label()},
    };
    return summary;
}

SettingsContextSummary SettingsSummaries::about()
{
    SettingsContextSummary summary;
    summary.title = QStringLiteral("TESK Player");
    summary.icon = "info_outline"_icon;
    summary.rows = {
        {AppStrings::tr(QStringLiteral("Versión")), QStringLiteral("v1.9.223")},
        {AppStrings::tr(QStringLiteral("Producto de")), QStringLiteral(TESK_MAKER_NAME)},
        {AppStrings::tr(QStringLiteral("Sitio web")), QStringLiteral(TESK_WEBSITE_URL)},
        {AppStrings::tr(QStringLiteral("Soporte")), QStringLiteral(TESK_SUPPORT_EMAIL)},
        {QStringLiteral("Copyright"), QString::fromUtf8(TESK_COPYRIGHT)},
    };
    return summary;
}

} // namespace tesk
