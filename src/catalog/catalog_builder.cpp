/*
 * Arranges playlist groups into the ordered sections of a catalogue. Movie and series groups are
 * classified one by one into platforms, genres or adult, and groups that share a key are merged
 * before the sections are made. Live groups stay in one section and are only sorted, by a rank
 * drawn from words in their id. Other kinds pass through in the order given.
 */
#include "catalog/catalog_builder.h"

#include "catalog/classification/adult_content_detector.h"
#include "catalog/grouping/canonical_groups.h"
#include "platform/regex/ecma_regex.h"
#include "platform/containers/ordered_map.h"

#include <QMap>

#include <algorithm>

namespace tesk {

namespace {

// The first rule with a word found anywhere in the key wins, so the order of the rules matters:
// "action comedy" lands in action, not comedy. A key that matches no rule goes to the catch-all
// label.
QString matchGenre(const QString &key)
{
    struct Rule {
        std::initializer_list<const char16_t *> words;
        const char16_t *label;
    };
    static const Rule rules[] = {
        {{u"accion", u"action", u"aventura", u"adventure"}, u"💥 Acción & Aventura"},
        {{u"comedia", u"comedy"}, u"😂 Comedia"},
        {{u"drama"}, u"🎭 Drama"},
        {{u"ciencia", u"ficcion", u"fantasy", u"fantasia"}, u"👽 Ciencia Ficción & Fantasía"},
        {{u"terror", u"horror", u"miedo", u"suspenso", u"thriller"}, u"👻 Terror & Suspenso"},
        {{u"infantil", u"kids", u"familia", u"family", u"animacion", u"anime"}, u"🧸 Infantil & Familia"},
    };
    for (const Rule &rule : rules) {
        for (const char16_t *word : rule.words) {
            if (key.contains(QStringView(word)))
                return QString::fromUtf16(rule.label);
        }
    }
    return QStringLiteral("🍿 Varios");
}

// A later summary under the same key joins the first: counts add up, provider titles
// follow; the first keeps its id and name.
void mergeInto(OrderedMap<QString, GroupSummary> &map, const QString &key, const GroupSummary &summary,
               const std::optional<QString> &displayName)
{
    // With 10 items stored and 5 more arriving under the same key, the stored summary ends at 15.
    if (GroupSummary *stored = map.find(key)) {
        stored->itemCount += summary.itemCount;
        stored->originalGroups.append(summary.originalGroups);
        return;
    }
    map.insert(key, displayName ? summary.copyWith(*displayName) : summary);
}

// Follows the map's own order, which is the order shown for genre groups, since they are not
// sorted afterwards.
GroupSummaryList valuesOf(const OrderedMap<QString, GroupSummary> &map)
{
    GroupSummaryList out;
    out.reserve(map.size());
    for (const auto &item : map)
        out.push_back(item.second);
    return out;
}

// Lower ranks come first: events, round-the-clock channels, countries and national channels, then
// the rest. The tests run in that order, so an id with both "24/7" and "mexico" gets 20, not 30.
int liveRank(const QString &id)
{
    const QString lower = id.toLower();
    const auto any = [&lower](std::initializer_list<const char16_t *> words) {
        return std::any_of(words.begin(), words.end(), [&lower](const char16_t *w) { return lower.contains(QStringView(w)); });
    };
    if (any({u"evento", u"diario", u"agenda", u"hoy", u"ppv"}))
        return 10;
    if (any({u"24/7", u"24 / 7", u"24hrs", u"24 hrs"}))
        return 20;
    if (any({u"mexico", u"españa", u"argentina", u"colombia", u"chile", u"peru", u"ecuador", u"usa",
             u"estados unidos", u"uk", u"nacionales", u"nacional", u"canales"}))
        return 30;
    return 40;
}

SmartCatalogSectionList categorised(const GroupSummaryList &groups, bool hideAdult, bool isSeries)
{
    const QString prefix = isSeries ? QStringLiteral("series_") : QStringLiteral("movies_");
    const SmartCatalogSectionType platformType =
        isSeries ? SmartCatalogSectionType::seriesPlatforms : SmartCatalogSectionType::moviesMain;
    const SmartCatalogSectionType genreType =
        isSeries ? SmartCatalogSectionType::seriesOther : SmartCatalogSectionType::moviesOther;

    GroupSummaryList adult;
    OrderedMap<QString, GroupSummary> platforms;
    QMap<QString, OrderedMap<QString, GroupSummary>> genres; // label -> key -> summary (labels by code units)
    for (const GroupSummary &summary : groups) {
        const CanonicalGroupResult canonical = classifyGroupCanonical(summary.id, isSeries);
        // Comes before the other cases, so an adult group never reaches a platform or genre.
        // Unclassified groups are treated the same way, and with `hideAdult` both are dropped
        // altogether.
        if (AdultContentDetector::isAdult(summary.id) || canonical.kind == CanonicalGroupKind::unclassified) {
            if (!hideAdult)
                adult.push_back(summary);
            continue;
        }
        if (canonical.kind == CanonicalGroupKind::service || canonical.kind == CanonicalGroupKind::yearContainer) {
            // The canonical label is both key and display name, so differently named groups of one
            // service become a single entry, and the sort below can look up its priority by that
            // name.
            mergeInto(platforms, canonical.label, summary, canonical.label);
            continue;
        }
        // Genre groups merge only when their ids reduce to the same key, and the first one keeps
        // its own display name.
        const QString key = asciiGroupKey(summary.id);
        mergeInto(genres[matchGenre(key)], key, summary, std::nullopt);
    }

    SmartCatalogSectionList sections;
    if (!platforms.isEmpty()) {
        GroupSummaryList list = valuesOf(platforms);
        // Services in the service table's order, then the years (999), newest first.
        std::stable_sort(list.begin(), list.end(), [](const GroupSummary &a, const GroupSummary &b) {
            const int pa = servicePriorityOf(a.displayName);
            const int pb = servicePriorityOf(b.displayName);
            if (pa != pb)
                return pa < pb;
            // The comparison is reversed to put higher names first: "2024" comes before "2023".
            return compareCodeUnits(a.displayName, b.displayName) > 0;
        });
        sections.push_back({prefix + QStringLiteral("neutral"), QStringLiteral("PLATAFORMAS NEUTRO"), platformType, 10,
                            list});
    }
    qint64 n = 0;
    for (auto it = genres.cbegin(); it != genres.cend(); ++it, ++n) {
        // Numbers count only the genres present: the first gets 40, the second 50. The section id
        // contains this number, so the same genre can have another id when the set of genres
        // changes. Seven labels at most reach 100, well below the adult section's 999.
        const qint64 order = 40 + 10 * n;
        sections.push_back({prefix + QStringLiteral("genre_") + QString::number(order), it.key(), genreType, order,
                            valuesOf(it.value())});
    }
    if (!adult.isEmpty())
        sections.push_back({prefix + QStringLiteral("adult"), QStringLiteral("ADULTOS"),
                            SmartCatalogSectionType::moviesAdult, 999, adult});
    return sections;
}

} // namespace

// Applies the same two tests as the adult branch of categorised(); change both together, or a
// group could be reported as adult here and still be listed under a genre there.
bool CatalogBuilder::isAdultCatalogGroup(const QString &id, bool isSeries)
{
    return AdultContentDetector::isAdult(id)
        || classifyGroupCanonical(id, isSeries).kind == CanonicalGroupKind::unclassified;
}

SmartCatalogSectionList CatalogBuilder::buildSections(GroupOrderKind type, const GroupSummaryList &groups,
                                                          bool hideAdult)
{
    switch (type) {
    case GroupOrderKind::movie:
        return categorised(groups, hideAdult, false);
    case GroupOrderKind::series:
        return categorised(groups, hideAdult, true);
    case GroupOrderKind::liveTv: {
        GroupSummaryList sorted = groups;
        // Rank is read from the id but ties are ordered by display name; groups equal in both keep
        // their incoming order.
        std::stable_sort(sorted.begin(), sorted.end(), [](const GroupSummary &a, const GroupSummary &b) {
            const int ra = liveRank(a.id);
            const int rb = liveRank(b.id);
            if (ra != rb)
                return ra < rb;
            return compareCodeUnits(a.displayName, b.displayName) < 0;
        });
        return {{QStringLiteral("default_live"), QStringLiteral("Canales en Vivo"), SmartCatalogSectionType::moviesOther,
                 999, sorted}};
    }
    default:
        // Neither sorts nor filters, so `hideAdult` has no effect here, nor does it for live
        // groups.
        return {{QStringLiteral("default"), QStringLiteral("Groups"), SmartCatalogSectionType::moviesOther, 999, groups}};
    }
}

} // namespace tesk
