/*
 * Lays out the billboard's slides from the film and series rail items and makes the texts that go
 * with them. buildSequence alternates between the two lists, and signature condenses the result
 * into a string for comparison.
 */
#include "screens/home/home_slides.h"

#include "platform/i18n/app_strings.h"
#include "screens/series/episode_label.h"

#include <QStringList>

namespace tesk {

QList<HomeSlide> HomeSlides::buildSequence(const QList<HomeRailItem> &films, const QList<HomeRailItem> &series)
{
    QList<HomeSlide> slides;
    const QList<HomeRailItem> *lists[] = {&films, &series};
    qsizetype next[] = {0, 0};
    int current = 0;
    int content = 0;
    // Three films and one series give F1 F2 ad S1 ad F3 ad, and the last ad is then removed. Ads
    // don't count towards the 24 titles.
    while (content < kMaxContentSlides && (next[0] < films.size() || next[1] < series.size())) {
        const QList<HomeRailItem> &list = *lists[current];
        int taken = 0;
        while (taken < kRun && next[current] < list.size() && content < kMaxContentSlides) {
            slides << HomeSlide{list[next[current]++], false};
            ++taken;
            ++content;
        }
        // A list that has run out adds no ad either, so two ads never stand side by side.
        if (taken > 0)
            slides << HomeSlide::ad();
        current = 1 - current;
    }
    while (!slides.isEmpty() && slides.last().isAd)
        slides.removeLast();
    return slides;
}

QString HomeSlides::signature(const QList<HomeSlide> &slides)
{
    QStringList parts;
    parts.reserve(slides.size());
    // A slide without an item is written as an ad place too, since it has no label.
    for (const HomeSlide &slide : slides)
        parts << (slide.isAd || !slide.item ? QStringLiteral("#AD") : slide.item->label());
    return parts.join(QLatin1Char('|'));
}

QString HomeSlides::kicker(const HomeRailItem &item)
{
    if (item.kind != HomeRailItemKind::series)
        return AppStrings::tr(QStringLiteral("PELÍCULA · ÚLTIMAS SUBIDAS"));
    std::optional<M3UEntry> newest = item.latestEpisode;
    if (!newest && item.seriesGroup)
        newest = HomeRailBuilder::latestEpisode(*item.seriesGroup);
    // Both numbers are needed; with either missing, the general series tag is used.
    if (newest && newest->season && newest->episode)
        return AppStrings::tr(QStringLiteral("SERIE · NUEVO EPISODIO")) + QLatin1Char(' ')
               + withEpisodeNumbers(QStringLiteral("T{s} E{e}"), *newest->season, *newest->episode);
    return AppStrings::tr(QStringLiteral("SERIE · LO ÚLTIMO"));
}

} // namespace tesk
