/*
 * Supplies fixed Spanish group names for a content kind, in the order they are written. It keeps
 * no state and builds a new list on each call, so SectionListGroups can call it from a worker.
 */
#include "shell/navigation/section_list_stub.h"

namespace tesk {

QStringList SectionListStub::groupsFor(ContentType type)
{
    switch (type) {
    // These fill in only when the index gives no live groups; blocked names and repeats of pinned
    // labels are then removed.
    case ContentType::liveTv:
        return {QStringLiteral("Deportes"), QStringLiteral("Noticias"), QStringLiteral("Entretenimiento"),
                QStringLiteral("Películas"), QStringLiteral("Series"), QStringLiteral("Música"),
                QStringLiteral("Internacional"), QStringLiteral("Local")};
    case ContentType::movies:
        return {QStringLiteral("Recién añadidas"), QStringLiteral("Acción"), QStringLiteral("Comedia"),
                QStringLiteral("Drama"), QStringLiteral("Terror"), QStringLiteral("Documentales"),
                QStringLiteral("Infantil")};
    case ContentType::series:
        return {QStringLiteral("Novedades"), QStringLiteral("Drama"), QStringLiteral("Comedia"),
                QStringLiteral("Anime"), QStringLiteral("Crímenes"), QStringLiteral("Reality")};
    case ContentType::radio:
        return {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Noticias"), QStringLiteral("Latinos")};
    case ContentType::games:
        return {QStringLiteral("Arcade"), QStringLiteral("Puzzle"), QStringLiteral("Deportes")};
    // With an empty list SectionListGroups shows no rows, not even pinned ones.
    default:
        return {};
    }
}

} // namespace tesk
