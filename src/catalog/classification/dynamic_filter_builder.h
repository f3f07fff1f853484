#pragma once

#include "catalog/classification/media_classification.h"

#include <QList>

namespace tesk {

// A label counted over classified items.
struct DynamicFilter {
    QString label;
    qint64 count = 0;
};

using DynamicFilterList = QList<DynamicFilter>;
using ClassifiedMediaItemList = QList<ClassifiedMediaItem>;

// Counts categories and smart labels into filter lists, the common ones first
// ("All ..." before "Recently Added" before ... "Adult" last), then by count.
class DynamicFilterBuilder {
public:
    DynamicFilterList buildFilters(const ClassifiedMediaItemList &items) const;
    DynamicFilterList buildMovieFilters(const ClassifiedMediaItemList &items) const;
    DynamicFilterList buildSeriesFilters(const ClassifiedMediaItemList &items) const;
    DynamicFilterList buildChannelFilters(const ClassifiedMediaItemList &items) const;

    static int _priority(const QString &label);
};

} // namespace tesk
