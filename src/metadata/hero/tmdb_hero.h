#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "metadata/hero/hero_content.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tesk {

class TmdbEnrichmentService;

// What TmdbHeroView.qml draws of a hero panel: the enriched panel while the title's
// record is in memory, else the panel made from the playlist alone. The panel is made
// again at every notification of the enrichment service, so it turns enriched when
// the record arrives; changed() is emitted only when what it shows changed. Panels
// handle no keys: their screens tell them what to mark.
class TmdbHeroState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a film or series hero")
    Q_PROPERTY(bool enriched READ enriched NOTIFY changed)
    Q_PROPERTY(bool detailMode READ detailMode NOTIFY changed)
    // "backdrop", "blurred" or "gradient".
    Q_PROPERTY(QString backgroundKind READ backgroundKind NOTIFY changed)
    Q_PROPERTY(QString backgroundUrl READ backgroundUrl NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(double accentOpacity READ accentOpacity NOTIFY changed)
    Q_PROPERTY(int bottomFade READ bottomFade NOTIFY changed)
    Q_PROPERTY(bool showPoster READ showPoster NOTIFY changed)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY changed)
    Q_PROPERTY(bool posterCover READ posterCover NOTIFY changed)
    Q_PROPERTY(int posterWidth READ posterWidth NOTIFY changed)
    Q_PROPERTY(int posterHeight READ posterHeight NOTIFY changed)
    Q_PROPERTY(QString fallbackTitle READ fallbackTitle NOTIFY changed)
    Q_PROPERTY(int textMaxWidth READ textMaxWidth NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasRating READ hasRating NOTIFY changed)
    Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)
    Q_PROPERTY(QColor ratingColor READ ratingColor NOTIFY changed)
    Q_PROPERTY(QStringList pills READ pills NOTIFY changed)
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY changed)
    // Each {label, value}.
    Q_PROPERTY(QVariantList metaRows READ metaRows NOTIFY changed)
    Q_PROPERTY(bool metaRowsAsText READ metaRowsAsText NOTIFY changed)
    Q_PROPERTY(QString overview READ overview NOTIFY changed)
    Q_PROPERTY(int overviewMaxLines READ overviewMaxLines NOTIFY changed)
    Q_PROPERTY(QStringList actions READ actions NOTIFY changed)
    Q_PROPERTY(int focusedAction READ focusedAction NOTIFY changed)
    Q_PROPERTY(bool actionsFocused READ actionsFocused NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
public:
    explicit TmdbHeroState(TmdbEnrichmentService *service, QObject *parent = nullptr);

    const HeroContent &content() const { return m_content; }
    bool enriched() const { return m_content.enriched; }
    bool detailMode() const { return m_content.detailMode; }
    QString backgroundKind() const;
    QString backgroundUrl() const { return m_content.backgroundUrl; }
    QColor accentColor() const { return m_content.accent; }
    double accentOpacity() const { return m_content.accentOpacity; }
    int bottomFade() const { return m_content.bottomFade; }
    bool showPoster() const { return m_content.showPoster; }
    QString posterUrl() const { return m_content.posterUrl; }
    bool posterCover() const { return m_content.posterCover; }
    int posterWidth() const { return m_content.posterWidth; }
    int posterHeight() const { return m_content.posterHeight; }
    QString fallbackTitle() const { return m_content.fallbackTitle; }
    int textMaxWidth() const { return m_content.textMaxWidth; }
    QString title() const { return m_content.title; }
    bool hasRating() const { return m_content.rating.has_value(); }
    QString ratingText() const;
    QColor ratingColor() const;
    QStringList pills() const { return m_content.pills; }
    QString detailLine() const { return m_content.detailLine; }
    QVariantList metaRows() const;
    bool metaRowsAsText() const { return m_content.metaRowsAsText; }
    QString overview() const { return m_content.overview; }
    int overviewMaxLines() const { return m_content.overviewMaxLines; }
    QStringList actions() const { return m_content.actions; }
    int focusedAction() const { return m_content.focusedAction; }
    bool actionsFocused() const { return m_content.actionsFocused; }
    QString hint() const { return m_content.hint; }

signals:
    void changed();

protected:
    TmdbEnrichmentService &service() const;
    // Makes the panel again from the current inputs and the records in memory.
    void rebuild();
    virtual HeroContent build() const = 0;

private:
    QPointer<TmdbEnrichmentService> m_service;
    HeroContent m_content;
};

// The hero of the focused film: asks for the film's record at once when it is first
// given a film and whenever the film's address changes.
class TmdbMovieHero : public TmdbHeroState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showHint READ showHint WRITE setShowHint NOTIFY changed)
public:
    explicit TmdbMovieHero(QObject *parent = nullptr);
    explicit TmdbMovieHero(TmdbEnrichmentService *service, QObject *parent = nullptr);

    const std::optional<M3UEntry> &entry() const { return m_entry; }
    void setEntry(const M3UEntry &entry);
    bool showHint() const { return m_showHint; }
    void setShowHint(bool show);

protected:
    HeroContent build() const override;

private:
    std::optional<M3UEntry> m_entry;
    bool m_showHint = false;
};

// The hero of the focused series (and of the seasons level, in detail mode): asks for
// the record of the series' synthetic entry at once when it is first given a series
// and whenever the series title changes.
class TmdbSeriesHero : public TmdbHeroState {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit TmdbSeriesHero(QObject *parent = nullptr);
    explicit TmdbSeriesHero(TmdbEnrichmentService *service, QObject *parent = nullptr);

    const std::optional<SeriesGroup> &group() const { return m_group; }
    void setGroup(const SeriesGroup &group);
    const SeriesHeroInputs &inputs() const { return m_inputs; }
    void setInputs(const SeriesHeroInputs &inputs);

protected:
    HeroContent build() const override;

private:
    std::optional<SeriesGroup> m_group;
    SeriesHeroInputs m_inputs;
};

} // namespace tesk
