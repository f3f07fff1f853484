#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "metadata/visual_metadata.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// What a hero panel shows, worked out from a record or from the playlist alone; the
// view (TmdbHeroView.qml) only draws it.
struct HeroContent {
    enum class Background { backdrop, blurred, gradient };
    struct MetaRow {
        QString label;
        QString value;
        bool operator==(const MetaRow &) const = default;
    };

    bool enriched = false;
    bool detailMode = false;
    // A backdrop as a wide picture, a poster (or the playlist's image) blurred, or a
    // gradient from the accent at `accentOpacity` to the page colour.
    Background background = Background::gradient;
    QString backgroundUrl;
    QColor accent;
    double accentOpacity = 0.40;
    int bottomFade = 60;
    // The poster box, or a colour fallback with the first letter of `fallbackTitle`.
    bool showPoster = true;
    QString posterUrl;
    bool posterCover = true; // else fitted inside
    int posterWidth = 100;
    int posterHeight = 150;
    QString fallbackTitle;
    int textMaxWidth = 560;
    QString title;
    std::optional<double> rating; // only above 0
    QStringList pills;
    QString detailLine; // detail mode: year, subtitle, genres
    // Directors and actors: label and value columns ("Director", "Reparto") outside
    // detail mode, texts with their own labels ("Director: ", "Cast: ") in it.
    QList<MetaRow> metaRows;
    bool metaRowsAsText = false;
    QString overview;
    int overviewMaxLines = 6;
    // The action row of the seasons level.
    QStringList actions;
    int focusedAction = 0;
    bool actionsFocused = false;
    QString hint; // empty: no hint line

    bool operator==(const HeroContent &) const = default;
};

// What the series screen gives its hero.
struct SeriesHeroInputs {
    bool showHint = false;
    QString hintText;
    bool detailMode = false;
    int focusedAction = 0;
    bool actionsFocused = false;
    QString playLabel;
    bool operator==(const SeriesHeroInputs &) const = default;
};

class HeroContentBuilder {
public:
    static const QColor &pageColour();
    // The film hero's hint, shown as written.
    static QString movieHint();

    // The panel of a title whose record is known. `subtitle` is the series' season and
    // episode counts (empty for a film); `series` carries the series screen's inputs
    // (none for a film, whose hint is the film hint).
    static HeroContent enriched(const VisualMetadata &record, const QString &accentGroup, bool showHint,
                                const QString &subtitle, const std::optional<SeriesHeroInputs> &series);
    // The panels made from the playlist alone.
    static HeroContent baseMovie(const M3UEntry &entry, bool showHint);
    static HeroContent baseSeries(const SeriesGroup &group, const SeriesHeroInputs &inputs);

    // "45min", "1h", "2h 15min".
    static QString formatRuntime(qint64 minutes);
    // Green from 7.5, amber from 6.0, red below.
    static QColor ratingColour(double rating);
    // One decimal: "7.5".
    static QString ratingText(double rating);
    // "N temporadas · M episodios", the enriched series panel's subtitle.
    static QString seriesSubtitle(const SeriesGroup &group);
    // The five buttons of the seasons level.
    static QStringList actionLabels(const QString &playLabel);
};

} // namespace tesk
