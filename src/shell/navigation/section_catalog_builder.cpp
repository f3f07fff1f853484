/*
 * Makes the shell's section lists, mostly by picking entries from one fixed catalogue by id.
 * buildFromAvailability() keeps a fixed order and leaves out the content kinds the playlist lacks,
 * while buildLayoutPrototype() and buildSingleHome() give the same list each time. Sections are
 * handed out as copies, so a caller may change a title without touching the shared table.
 */
#include "shell/navigation/section_catalog_builder.h"
#include "shell/ui/icon_name.h"

namespace tesk {

namespace {
AppSection make(const char *id, const QString &title, ContentType type, QString icon)
{
    return AppSection{QString::fromLatin1(id), title, type, std::move(icon), true};
}

const AppSectionList &catalog()
{
    // The ids are the keys section() looks up; renaming one means changing the builders that ask
    // for it too.
    static const AppSectionList sections = {
        make("search", QStringLiteral("Buscar"), ContentType::search, "search"_icon),
        make("home", QStringLiteral("Home"), ContentType::home, "home"_icon),
        make("live_tv", QStringLiteral("Live TV"), ContentType::liveTv, "live_tv"_icon),
        make("movies", QStringLiteral("Películas"), ContentType::movies, "movie"_icon),
        make("series", QStringLiteral("Series"), ContentType::series, "tv"_icon),
        make("radio", QStringLiteral("Radio"), ContentType::radio, "radio"_icon),
        make("profile", QStringLiteral("Perfil"), ContentType::profile, "person"_icon),
        make("weather", QStringLiteral("Clima"), ContentType::weather, "cloud"_icon),
        make("refresh", QStringLiteral("Actualizar"), ContentType::refresh, "refresh"_icon),
        make("settings", QStringLiteral("Ajustes"), ContentType::settings, "settings"_icon),
    };
    return sections;
}
} // namespace

AppSection SectionCatalogBuilder::section(const QString &id)
{
    for (const AppSection &section : catalog())
        if (section.id == id)
            return section;
    // An unknown id gives a default-made section and no error, so a misspelt id in a builder would
    // still add an entry to its list.
    return {};
}

AppSectionList SectionCatalogBuilder::buildLayoutPrototype()
{
    AppSection live = section(QStringLiteral("live_tv"));
    // Changes only this copy; the catalogue and the other lists keep "Live TV".
    live.title = QStringLiteral("Canales");
    return {section(QStringLiteral("search")), section(QStringLiteral("home")), live,
            section(QStringLiteral("movies")), section(QStringLiteral("series")), section(QStringLiteral("settings"))};
}

AppSectionList SectionCatalogBuilder::buildFromAvailability(const SectionAvailability &availability)
{
    // hasGames is deliberately not read: the shell has no games section.
    AppSectionList list = {section(QStringLiteral("search")), section(QStringLiteral("home"))};
    // With only movies and radio available the result is search, home, movies, radio, profile,
    // weather, refresh, settings.
    if (availability.hasLive)
        list << section(QStringLiteral("live_tv"));
    if (availability.hasMovies)
        list << section(QStringLiteral("movies"));
    if (availability.hasSeries)
        list << section(QStringLiteral("series"));
    if (availability.hasRadio)
        list << section(QStringLiteral("radio"));
    list << section(QStringLiteral("profile")) << section(QStringLiteral("weather")) << section(QStringLiteral("refresh"))
         << section(QStringLiteral("settings"));
    return list;
}

AppSectionList SectionCatalogBuilder::buildSingleHome()
{
    // Built by hand because its icon is home_filled, where the catalogue's home entry has home.
    return {AppSection{QStringLiteral("home"), QStringLiteral("Home"), ContentType::home, "home_filled"_icon,
                       true}};
}

} // namespace tesk
