/*
 * Builds and recognises the fixed rows of the list columns from one set of Spanish labels.
 * fixedLabels() puts a kind's pinned labels before its all-label, and merge() puts those before
 * the given groups, dropping each group that matches one. Matching goes through same(), so a group
 * named " favoritos " counts as the pinned row. The labels act as ids, so changing a text also
 * changes what is recognised.
 */
#include "shell/navigation/pinned_section_groups.h"

namespace tesk {

namespace {
const QString kFavorites = QStringLiteral("Favoritos");
const QString kMyList = QStringLiteral("Mi Lista");
const QString kHistory = QStringLiteral("Historial");
const QString kRecentMovies = QStringLiteral("Últimas subidas");
const QString kRecentSeries = QStringLiteral("Nuevas temporadas");

const QStringList &allLabels()
{
    // allLabel() reads these by position, so reordering them would give kinds the wrong label.
    static const QStringList labels = {QStringLiteral("Todos los canales"), QStringLiteral("Todas las películas"),
                                       QStringLiteral("Todas las series"), QStringLiteral("Todas las radios"),
                                       QStringLiteral("Todos los juegos")};
    return labels;
}

bool same(const QString &label, const QString &fixed)
{
    // Only `label` is trimmed; a `fixed` text with spaces around it would never match.
    return label.trimmed().compare(fixed, Qt::CaseInsensitive) == 0;
}

bool anyOf(const QString &label, const QStringList &fixed)
{
    for (const QString &candidate : fixed)
        if (same(label, candidate))
            return true;
    return false;
}
} // namespace

QStringList PinnedSectionGroups::pinnedLabels(ContentType kind)
{
    switch (kind) {
    case ContentType::liveTv:
    case ContentType::radio:
        return {kFavorites};
    case ContentType::movies:
        return {kRecentMovies, kMyList, kHistory};
    case ContentType::series:
        return {kRecentSeries, kMyList, kHistory};
    default:
        return {};
    }
}

std::optional<QString> PinnedSectionGroups::allLabel(ContentType kind)
{
    switch (kind) {
    case ContentType::liveTv:
        return allLabels()[0];
    case ContentType::movies:
        return allLabels()[1];
    case ContentType::series:
        return allLabels()[2];
    case ContentType::radio:
        return allLabels()[3];
    case ContentType::games:
        return allLabels()[4];
    default:
        return std::nullopt;
    }
}

std::optional<PinnedKind> PinnedSectionGroups::kindOf(ContentType kind, const QString &label)
{
    // Only the kind's own labels are tried: "Mi Lista" gives myList for movies and nothing for
    // liveTv.
    for (const QString &pinned : pinnedLabels(kind)) {
        if (!same(label, pinned))
            continue;
        // Exact comparison is enough from here on, as `pinned` comes from pinnedLabels() and not
        // from the caller.
        if (pinned == kFavorites)
            return PinnedKind::favorites;
        if (pinned == kMyList)
            return PinnedKind::myList;
        if (pinned == kHistory)
            return PinnedKind::history;
        // What is left is one of the two recent labels; a new pinned label without its own check
        // above would also end up here.
        return PinnedKind::recent;
    }
    return std::nullopt;
}

bool PinnedSectionGroups::isAllLabel(const QString &label)
{
    return anyOf(label, allLabels());
}

std::optional<QString> PinnedSectionGroups::catalogFilterGroup(const std::optional<QString> &label)
{
    if (!label || isAllLabel(*label))
        return std::nullopt;
    // A pinned label comes back like any other group, with its spaces and case as given.
    return label;
}

bool PinnedSectionGroups::isRecentLabel(const QString &label)
{
    // There is no kind to narrow this, so the series label also counts when asked about a movies
    // row.
    return same(label, kRecentMovies) || same(label, kRecentSeries);
}

bool PinnedSectionGroups::isPinnedLabel(const QString &label)
{
    return same(label, kFavorites) || same(label, kMyList) || same(label, kHistory) || isRecentLabel(label);
}

bool PinnedSectionGroups::isSpecialLabel(const QString &label)
{
    return isPinnedLabel(label) || isAllLabel(label);
}

QStringList PinnedSectionGroups::fixedLabels(ContentType kind)
{
    QStringList fixed = pinnedLabels(kind);
    if (const auto all = allLabel(kind))
        fixed << *all;
    return fixed;
}

bool PinnedSectionGroups::isAmong(const QString &group, const QStringList &fixed)
{
    return anyOf(group, fixed);
}

QStringList PinnedSectionGroups::merge(ContentType kind, const QStringList &groups)
{
    const QStringList fixed = fixedLabels(kind);
    QStringList merged;
    merged.reserve(fixed.size() + groups.size());
    merged << fixed;
    // For radio, the groups "Rock", "favoritos", "Rock" give Favoritos, Todas las radios, Rock,
    // Rock: repeats among the given groups stay.
    for (const QString &group : groups)
        if (!isAmong(group, fixed))
            merged << group;
    return merged;
}

} // namespace tesk
