#pragma once

#include "content/models/series_group.h"

#include <QStringList>

namespace tesk::testing {

// Everything a series map holds that grouping decides, one line per series in map
// order: key, title, group, logo, order, then each season's episodes (name@address)
// in their order. Two groupings agree when their lines do.
inline QStringList describeSeriesMap(const SeriesMap &map)
{
    QStringList lines;
    for (const auto &[key, series] : map) {
        QString line = key + u'|' + series.title + u'|' + series.group + u'|' + series.logo + u'|'
                       + QString::number(series.order);
        for (const auto &[season, episodes] : series.seasons) {
            line += QStringLiteral("|S") + QString::number(season) + u':';
            for (const M3UEntry &entry : episodes)
                line += entry.name + u'@' + entry.url + u',';
        }
        lines << line;
    }
    return lines;
}

} // namespace tesk::testing
