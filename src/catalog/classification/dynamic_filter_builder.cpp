/*
 * Counts how often each label occurs among classified items and sorts the result into a filter
 * list. buildFilters() does all the counting; the movie, series and channel variants first copy
 * out the items of their kind and pass them on to it. No state is kept between calls.
 */
#include "catalog/classification/dynamic_filter_builder.h"

#include "platform/containers/ordered_map.h"

#include <QHash>

#include <algorithm>

namespace tesk {

namespace {

// Copies the matching items and keeps their relative order.
ClassifiedMediaItemList ofType(const ClassifiedMediaItemList &items, GroupOrderKind type)
{
    ClassifiedMediaItemList out;
    for (const ClassifiedMediaItem &item : items) {
        if (item.contentType == type)
            out.push_back(item);
    }
    return out;
}

} // namespace

int DynamicFilterBuilder::_priority(const QString &label)
{
    static const QHash<QString, int> table{
        {QStringLiteral("All Channels"), 0}, {QStringLiteral("All Movies"), 0},
        {QStringLiteral("All Series"), 0},   {QStringLiteral("All Radio"), 0},
        {QStringLiteral("Recently Added"), 1}, {QStringLiteral("Favorites"), 2},
        {QStringLiteral("Continue Watching"), 3}, {QStringLiteral("Kids"), 4},
        {QStringLiteral("Sports"), 5},       {QStringLiteral("News"), 6},
        {QStringLiteral("Action"), 7},       {QStringLiteral("Comedy"), 8},
        {QStringLiteral("Drama"), 9},        {QStringLiteral("Horror"), 10},
        {QStringLiteral("Adult"), 98}};
    // The lookup is exact, letter case included. A label outside the table, such as "Thriller" or
    // a year, gets 50 and so lands between "Horror" (10) and "Adult" (98).
    return table.value(label, 50);
}

DynamicFilterList DynamicFilterBuilder::buildFilters(const ClassifiedMediaItemList &items) const
{
    OrderedMap<QString, qint64> counts;
    // Labels are counted in trimmed form, and a blank one makes no filter.
    const auto count = [&counts](const QString &label) {
        const QString trimmed = label.trimmed();
        if (!trimmed.isEmpty())
            ++counts[trimmed];
    };
    for (const ClassifiedMediaItem &item : items) {
        count(item.normalizedCategory);
        // A group that normalising leaves unchanged counts once for its item. With "Cine-HD" the
        // normalised "Cine HD" differs, so both labels gain one.
        if (item.providerCategory != item.normalizedCategory)
            count(item.providerCategory);
        for (const QString &label : item.smartCategories)
            count(label);
    }
    DynamicFilterList filters;
    filters.reserve(counts.size());
    for (const auto &[label, n] : counts)
        filters.push_back({label, n});
    // Lower priority numbers come first and, within one number, higher counts. The sort is stable,
    // so labels equal in both keep the order in which the map gave them.
    std::stable_sort(filters.begin(), filters.end(), [](const DynamicFilter &a, const DynamicFilter &b) {
        const int pa = _priority(a.label);
        const int pb = _priority(b.label);
        if (pa != pb)
            return pa < pb;
        return a.count > b.count;
    });
    return filters;
}

DynamicFilterList DynamicFilterBuilder::buildMovieFilters(const ClassifiedMediaItemList &items) const
{
    return buildFilters(ofType(items, GroupOrderKind::movie));
}

DynamicFilterList DynamicFilterBuilder::buildSeriesFilters(const ClassifiedMediaItemList &items) const
{
    return buildFilters(ofType(items, GroupOrderKind::series));
}

DynamicFilterList DynamicFilterBuilder::buildChannelFilters(const ClassifiedMediaItemList &items) const
{
    return buildFilters(ofType(items, GroupOrderKind::liveTv));
}

} // namespace tesk
