#pragma once

#include "screens/home/home_rail_builder.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// One place of the billboard: a title, or a place for an advertisement (which ad fills
// it is decided each time the billboard lands on it).
struct HomeSlide {
    std::optional<HomeRailItem> item;
    bool isAd = false;

    static HomeSlide ad() { return HomeSlide{std::nullopt, true}; }
};

class HomeSlides {
public:
    static constexpr int kMaxContentSlides = 24;
    static constexpr int kRun = 2;

    // Films and series in runs of two, the films first, an ad place after each run,
    // at most 24 titles, never an ad at the end.
    static QList<HomeSlide> buildSequence(const QList<HomeRailItem> &films, const QList<HomeRailItem> &series);
    // "#AD" for an ad place, the label for a title, joined with "|": two sequences that
    // show the same are the same.
    static QString signature(const QList<HomeSlide> &slides);
    // The line over a title: the film tag, or the series' newest episode as " T2 E5".
    static QString kicker(const HomeRailItem &item);
};

} // namespace tesk
