/*
 * Builds two linked settings pages for the order of playlist groups: an overview with one row per
 * section, and a detail page with the four orders of one section. Modes are read from the index
 * whenever rows are built, so neither page keeps a copy that could go stale. Choosing a section
 * opens its detail page; choosing an order hands it to the writer and closes that page, and an
 * open page rebuilds on the index's changed signal. Row ids link what is shown to what is stored,
 * so the code that builds an id and the code that parses it must agree.
 */
#include "settings/pages/group_ordering_settings_screen.h"
#include "shell/ui/icon_name.h"

#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "shell/ui/tv_settings_list_page.h"
#include "playlist/index/group_order_writer.h"
#include "playlist/index/playlist_index_reader.h"
#include "shell/root_playlist_index.h"
#include "settings/pages/list_settings_screens.h"

#include <memory>

namespace tesk {

namespace {

struct SectionRow {
    const char *id;
    const char *title;
    ContentType type;
    QString icon;
};

// Both rows() and typeOfRow() walk this table, so a section added here is shown and recognised
// together. The order is the order on screen.
const SectionRow kSections[] = {
    {"movies", "Películas", ContentType::movies, "movie"_icon},
    {"series", "Series", ContentType::series, "tv"_icon},
    {"live", "TV en vivo", ContentType::liveTv, "live_tv"_icon},
    {"radio", "Radio", ContentType::radio, "radio"_icon},
};

// The name of the classic order (our own wording).
const QString kClassicLabel = QStringLiteral("Estilo clásico");

// The smart mode leaves the switch and shares the last return, so a value outside the enum is also
// labelled as the smart order.
QString overviewLabel(SmartGroupMode mode)
{
    switch (mode) {
    case SmartGroupMode::provider:
        return AppStrings::tr(QStringLiteral("Orden del Proveedor"));
    case SmartGroupMode::alphabetic:
        return AppStrings::tr(QStringLiteral("Alfabético"));
    case SmartGroupMode::classic:
        return AppStrings::tr(kClassicLabel);
    case SmartGroupMode::smart:
        break;
    }
    return AppStrings::tr(QStringLiteral("Orden Inteligente TESK"));
}

// Differs from the overview in the provider's label alone, which has a small "p" here and is
// therefore a translation key of its own.
QString detailLabel(SmartGroupMode mode)
{
    return mode == SmartGroupMode::provider ? AppStrings::tr(QStringLiteral("Orden del proveedor")) : overviewLabel(mode);
}

} // namespace

QList<TvSettingsRow> GroupOrderingSettingsScreen::rows(const PlaylistIndexReader &index)
{
    QList<TvSettingsRow> list;
    for (const SectionRow &section : kSections) {
        TvSettingsRow row;
        row.id = QString::fromLatin1(section.id);
        row.title = AppStrings::tr(QString::fromUtf8(section.title));
        row.subtitle = overviewLabel(index.getGroupOrderMode(section.type));
        row.icon = section.icon;
        row.trailing = QStringLiteral("chevron");
        list << row;
    }
    return list;
}

// The inverse of the ids set in rows(): "live" gives liveTv, for instance.
ContentType GroupOrderingSettingsScreen::typeOfRow(const QString &id)
{
    for (const SectionRow &section : kSections) {
        if (id == QLatin1String(section.id))
            return section.type;
    }
    return ContentType::movies;
}

QCoro::Task<> GroupOrderingSettingsScreen::open(SettingsContext context)
{
    return open(std::move(context), &rootPlaylistIndex(), &rootGroupOrderWriter());
}

// Does nothing without a page stack, reader or writer. The row builder and the handler keep the
// raw pointers, so both objects must outlive the page.
QCoro::Task<> GroupOrderingSettingsScreen::open(SettingsContext context, PlaylistIndexReader *reader,
                                                GroupOrderWriter *writer)
{
    if (!context.pages || !reader || !writer)
        co_return;
    auto page = std::make_unique<TvSettingsListPage>(AppStrings::tr(QStringLiteral("Orden de grupos")),
                                                     "sort"_icon, [reader] { return rows(*reader); });
    page->rebuildOn(reader, &PlaylistIndexReader::changed);
    // The page is also the receiver, so the connection ends with it. The detail page runs as a
    // detached task because a signal handler cannot await it.
    QObject::connect(page.get(), &TvSettingsListPage::chosen, page.get(), [context, reader, writer](const QString &id) {
        detach(GroupOrderingDetailScreen::open(context, typeOfRow(id), reader, writer), "group ordering detail");
    });
    // The page belongs to this coroutine's frame and is destroyed when the await ends.
    co_await pushPage(context.pages, page.get());
}

QString GroupOrderingDetailScreen::titleFor(ContentType type)
{
    switch (type) {
    case ContentType::series:
        return AppStrings::tr(QStringLiteral("Orden en Series"));
    case ContentType::liveTv:
        return AppStrings::tr(QStringLiteral("Orden en TV en vivo"));
    case ContentType::radio:
        return AppStrings::tr(QStringLiteral("Orden en Radio"));
    default:
        return AppStrings::tr(QStringLiteral("Orden en Películas"));
    }
}

QList<TvSettingsRow> GroupOrderingDetailScreen::rows(SmartGroupMode current)
{
    QList<TvSettingsRow> list;
    // This list sets the order of the rows on screen.
    for (const SmartGroupMode mode :
         {SmartGroupMode::provider, SmartGroupMode::alphabetic, SmartGroupMode::classic, SmartGroupMode::smart}) {
        const bool chosen = mode == current;
        list << choiceRow(smartGroupModeName(mode), detailLabel(mode),
                          AppStrings::tr(chosen ? QStringLiteral("Seleccionado") : QStringLiteral("Inactivo")), chosen,
                          "sort"_icon);
    }
    return list;
}

// Parses the ids that rows() takes from smartGroupModeName(). A name that changes there must
// change here too, or its row would silently select the smart order.
SmartGroupMode GroupOrderingDetailScreen::modeOfRow(const QString &id)
{
    if (id == QLatin1String("provider"))
        return SmartGroupMode::provider;
    if (id == QLatin1String("alphabetic"))
        return SmartGroupMode::alphabetic;
    if (id == QLatin1String("classic"))
        return SmartGroupMode::classic;
    return SmartGroupMode::smart;
}

QCoro::Task<> GroupOrderingDetailScreen::open(SettingsContext context, ContentType type, PlaylistIndexReader *reader,
                                              GroupOrderWriter *writer)
{
    if (!context.pages || !reader || !writer)
        co_return;
    auto page = std::make_unique<TvSettingsListPage>(titleFor(type), "sort"_icon,
                                                     [reader, type] { return rows(reader->getGroupOrderMode(type)); });
    page->rebuildOn(reader, &PlaylistIndexReader::changed);
    // The handler needs a plain pointer, since the unique_ptr stays with this coroutine. It cannot
    // dangle there: the page is the receiver as well.
    TvSettingsListPage *raw = page.get();
    QObject::connect(raw, &TvSettingsListPage::chosen, raw, [writer, type, raw](const QString &id) {
        detach(writer->setGroupOrderMode(type, modeOfRow(id)), "group order mode");
        emit raw->closeNow();
    });
    co_await pushPage(context.pages, page.get());
}

} // namespace tesk
