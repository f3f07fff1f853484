/*
 * Works out everything a hero panel shows as a plain HeroContent value, with no drawing and no
 * state kept between calls. A known record goes through enriched(); without one, baseMovie() and
 * baseSeries() start from the shared playlistPanel() and add their own pills and hint. Series
 * inputs are laid over the panel by applySeriesInputs(), which switches it to detail mode when
 * asked. Detail mode replaces the pills, rating and hint with one joined text line and wider text.
 */
#include "metadata/hero/hero_content.h"

#include "catalog/classification/title_normalizer.h"
#include "platform/i18n/app_strings.h"
#include "metadata/hero/group_accent_color.h"
#include "metadata/hero/tmdb_selector.h"

namespace tesk {

namespace {

constexpr int kEnrichedPosterWidth = 100;
constexpr int kEnrichedPosterHeight = 150;
constexpr int kBasePosterWidth = 90;
constexpr int kBasePosterHeight = 130;
constexpr int kEnrichedTextWidth = 560;
constexpr int kBaseTextWidth = 520;
constexpr int kDetailTextWidth = 720;
constexpr int kActorsOutsideDetail = 3;

// The Spanish text `key` translated, its "{n}" replaced by `count`.
QString counted(const QString &key, qsizetype count)
{
    // The key is translated before the number goes in, so a translation has to keep "{n}" or the
    // count is lost.
    return AppStrings::tr(key).replace(QStringLiteral("{n}"), QString::number(count));
}

QString episodeCount(const SeriesGroup &group)
{
    return counted(QStringLiteral("{n} episodios"), group.totalEpisodes());
}

QString seasonCount(qsizetype seasons)
{
    // Only exactly 1 takes the singular; 0 reads as plural.
    return counted(seasons == 1 ? QStringLiteral("{n} temporada") : QStringLiteral("{n} temporadas"), seasons);
}

bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// Has to run after the panel's own sizes are set, because detail mode overrides the text width
// (560 or 520 becomes 720) and hides the poster. Outside detail mode the action fields keep their
// defaults, so the panel has no action row.
void applySeriesInputs(HeroContent &content, const SeriesHeroInputs &inputs)
{
    content.detailMode = inputs.detailMode;
    if (inputs.detailMode) {
        content.showPoster = false;
        content.textMaxWidth = kDetailTextWidth;
        content.actions = HeroContentBuilder::actionLabels(inputs.playLabel);
        content.focusedAction = inputs.focusedAction;
        content.actionsFocused = inputs.actionsFocused;
    }
}

// The panel made from the playlist alone: the group's accent, the playlist's image
// blurred behind a 90 × 130 poster (else the accent gradient and the colour fallback).
HeroContent playlistPanel(const QString &group, const QString &name, const QString &image, double accentOpacity,
                          int bottomFade, bool posterCover)
{
    HeroContent content;
    content.accent = GroupAccentColor::fromGroup(group);
    content.accentOpacity = accentOpacity;
    content.bottomFade = bottomFade;
    // With no image the background stays at its default, the gradient, and the empty posterUrl
    // leaves the view to the colour fallback.
    if (!image.isEmpty()) {
        content.background = HeroContent::Background::blurred;
        content.backgroundUrl = image;
    }
    content.title = TitleNormalizer::forDisplay(name);
    content.posterUrl = image;
    content.posterCover = posterCover;
    content.posterWidth = kBasePosterWidth;
    content.posterHeight = kBasePosterHeight;
    content.fallbackTitle = content.title;
    content.textMaxWidth = kBaseTextWidth;
    return content;
}

} // namespace

const QColor &HeroContentBuilder::pageColour()
{
    static const QColor colour = QColor::fromRgba(0xFF0A0C12);
    return colour;
}

QString HeroContentBuilder::movieHint()
{
    return AppStrings::tr(QStringLiteral("OK — ver opciones   ← — grupos"));
}

HeroContent HeroContentBuilder::enriched(const VisualMetadata &record, const QString &accentGroup, bool showHint,
                                         const QString &subtitle, const std::optional<SeriesHeroInputs> &series)
{
    HeroContent content;
    content.enriched = true;
    content.accent = GroupAccentColor::fromGroup(accentGroup);
    content.accentOpacity = 0.40;
    content.bottomFade = 60;
    // The background prefers the backdrop, then the blurred poster, then the default gradient. The
    // poster box does not follow that choice: it gets the poster even when a backdrop is behind
    // it.
    const QString backdrop = TmdbSelector::backdropOf(record);
    const QString poster = TmdbSelector::posterOf(record);
    if (!backdrop.isEmpty()) {
        content.background = HeroContent::Background::backdrop;
        content.backgroundUrl = backdrop;
    } else if (!poster.isEmpty()) {
        content.background = HeroContent::Background::blurred;
        content.backgroundUrl = poster;
    }
    content.posterUrl = poster;
    content.posterCover = true;
    content.posterWidth = kEnrichedPosterWidth;
    content.posterHeight = kEnrichedPosterHeight;
    // The fallback letter comes from the record's title as stored, whereas the shown title passes
    // through TitleNormalizer. In playlistPanel() both use the normalized one.
    content.fallbackTitle = record.title.value_or(QString());
    content.textMaxWidth = kEnrichedTextWidth;
    content.title = TitleNormalizer::forDisplay(record.title.value_or(QString()));
    // Applied before `detail` is read below, since this call is what sets detailMode. A film
    // passes no inputs and so never enters detail mode here.
    if (series)
        applySeriesInputs(content, *series);
    const bool detail = content.detailMode;

    if (detail) {
        // Only the parts that exist are joined, so no stray separator appears. Year "2019", a
        // subtitle and two genres give "2019  •  3 temporadas · 24 episodios  •  Drama, Crimen";
        // without a year the line starts at the subtitle.
        QStringList parts;
        if (hasText(record.year))
            parts << *record.year;
        if (!subtitle.isEmpty())
            parts << subtitle;
        if (!record.genres.isEmpty())
            parts << record.genres.join(QStringLiteral(", "));
        content.detailLine = parts.join(QStringLiteral("  •  "));
    } else {
        // A rating of 0 or less leaves the field empty, which hides the rating instead of showing
        // "0.0". The runtime below is held to the same rule.
        if (record.rating && *record.rating > 0)
            content.rating = *record.rating;
        if (hasText(record.year))
            content.pills << *record.year;
        if (record.runtimeMinutes && *record.runtimeMinutes > 0)
            content.pills << formatRuntime(*record.runtimeMinutes);
        if (!subtitle.isEmpty())
            content.pills << subtitle;
        // At most two genres become pills; mid() simply returns fewer when the list is shorter.
        content.pills << record.genres.mid(0, 2);
    }
    content.metaRowsAsText = detail;
    // On the detail page a row reads as one text, "Director: …".
    const auto metaLabel = [detail](const QString &key) {
        return detail ? AppStrings::tr(key) + QStringLiteral(": ") : AppStrings::tr(key);
    };
    if (!record.directors.isEmpty())
        content.metaRows << HeroContent::MetaRow{metaLabel(QStringLiteral("Director")),
                                                 record.directors.join(QStringLiteral(", "))};
    if (!record.actors.isEmpty())
        content.metaRows << HeroContent::MetaRow{
                metaLabel(QStringLiteral("Reparto")),
                (detail ? record.actors : record.actors.mid(0, kActorsOutsideDetail)).join(QStringLiteral(", "))};
    content.overview = record.overview.value_or(QString());
    content.overviewMaxLines = detail ? 8 : 6;
    // A series brings its own hint text and a film gets the fixed one. The `showHint` argument
    // decides here, not the flag inside `series`, so callers have to pass the two in agreement.
    if (!detail && showHint)
        content.hint = series ? series->hintText : movieHint();
    return content;
}

HeroContent HeroContentBuilder::baseMovie(const M3UEntry &entry, bool showHint)
{
    HeroContent content = playlistPanel(entry.group, entry.name, entry.logo, 0.45, 56, false);
    if (entry.year)
        content.pills << QString::number(*entry.year);
    if (!entry.group.isEmpty()) {
        const QString shortGroup = GroupAccentColor::shortGroup(entry.group);
        // A group made only of removed words, such as "CINE (ENG)", shortens to nothing and would
        // otherwise leave an empty pill.
        if (!shortGroup.isEmpty())
            content.pills << shortGroup;
    }
    // Added to each playlist film panel without looking at the entry.
    content.pills << QStringLiteral("HD");
    if (showHint)
        content.hint = movieHint();
    return content;
}

HeroContent HeroContentBuilder::baseSeries(const SeriesGroup &group, const SeriesHeroInputs &inputs)
{
    HeroContent content = playlistPanel(group.group, group.title, group.logo, 0.40, 60, true);
    // Runs after playlistPanel() so that the detail width replaces the base width of 520.
    applySeriesInputs(content, inputs);
    const qsizetype seasons = group.sortedSeasons().size();
    const QString episodes = episodeCount(group);
    if (inputs.detailMode) {
        content.detailLine = counted(QStringLiteral("{n} temporadas"), seasons) + QStringLiteral("  •  ") + episodes;
    } else {
        const QString shortGroup = GroupAccentColor::shortGroup(group.group);
        if (!shortGroup.isEmpty())
            content.pills << shortGroup;
        content.pills << seasonCount(seasons);
        content.pills << episodes;
        if (inputs.showHint)
            content.hint = inputs.hintText;
    }
    return content;
}

QString HeroContentBuilder::formatRuntime(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("min");
    // 135 minutes give 2 hours and a rest of 15, "2h 15min"; 120 leave no rest and read "2h".
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral("h");
    return QString::number(hours) + QStringLiteral("h ") + QString::number(rest) + QStringLiteral("min");
}

QColor HeroContentBuilder::ratingColour(double rating)
{
    // Tested from the highest threshold down, on the unrounded rating. ratingText() rounds
    // separately, so 7.46 is written "7.5" but coloured amber.
    if (rating >= 7.5)
        return QColor::fromRgba(0xFF34C78A);
    if (rating >= 6.0)
        return QColor::fromRgba(0xFFFFB020);
    return QColor::fromRgba(0xFFE53935);
}

QString HeroContentBuilder::ratingText(double rating)
{
    return QString::number(rating, 'f', 1);
}

QString HeroContentBuilder::seriesSubtitle(const SeriesGroup &group)
{
    // Uses " · " inside the subtitle because enriched() treats the whole text as one part or one
    // pill and joins detail parts with "  •  ".
    return counted(QStringLiteral("{n} temporadas"), group.sortedSeasons().size()) + QStringLiteral(" · ") + episodeCount(group);
}

QStringList HeroContentBuilder::actionLabels(const QString &playLabel)
{
    // Only the first label varies and it is used as given; the other four are translated here.
    return {playLabel, AppStrings::tr(QStringLiteral("Abrir reproductor ext.")), AppStrings::tr(QStringLiteral("Tráiler")),
            AppStrings::tr(QStringLiteral("Añadir a la lista")), AppStrings::tr(QStringLiteral("Quitar del historial"))};
}

} // namespace tesk
