#pragma once

#include "catalog/classification/media_classification.h"

#include <QList>

namespace tesk {

// A label counted over classified items.
struct TeskDynamicFilter {
    QString label;
    qint64 count = 0;
};

using TeskDynamicFilterList = QList<TeskDynamicFilter>;
using ClassifiedMediaItemList = QList<ClassifiedMediaItem>;

// Counts categories and smart labels into filter lists, the common ones first
// ("All ..." before "Recently Added" before ... "Adult" last), then by count.
class DynamicFilterBuilder {
public:
    TeskDynamicFilterList buildFilters(const ClassifiedMediaItemList &items) const;
    TeskDynamicFilterList buildMovieFilters(const ClassifiedMediaItemList &items) const;
    TeskDynamicFilterList buildSeriesFilters(const ClassifiedMediaItemList &items) const;
    TeskDynamicFilterList buildChannelFilters(const ClassifiedMediaItemList &items) const;

    static int _priority(const QString &label);
};

} // namespace tesk
