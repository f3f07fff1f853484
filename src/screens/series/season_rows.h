#pragma once

#include "content/models/series_group.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tesk {

class SeasonRows;
class TmdbEpisodeTitles;
class VodEnrichment;

// The episode cards of one season, in list order.
class EpisodeRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { LabelRole = Qt::UserRole + 1, NumberRole, ImageRole, HistoryIdRole };

    EpisodeRowModel(const SeasonRows *rows, int season, M3UEntryList episodes, QObject *parent);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void refresh();

private:
    const SeasonRows *m_rows;
    int m_season;
    M3UEntryList m_episodes;
};

// What the seasons view shows of one series: a lazy list of seasons (header and a row
// of episode cards each), where the focus stands, and the scroll targets that bring
// it into sight. Episode titles and stills come from TMDB once the series' TMDB id is
// known, for the focused season only; the cards refresh as they arrive. Keys are the
// series screen's.
class SeasonRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the series screen")
    Q_PROPERTY(int focusedSeason READ focusedSeason NOTIFY focusChanged)
    Q_PROPERTY(int focusedEpisode READ focusedEpisode NOTIFY focusChanged)
    Q_PROPERTY(bool active READ isActive NOTIFY focusChanged)
public:
    enum Role { NumberRole = Qt::UserRole + 1, TitleRole, CountTextRole, EpisodesRole };

    // Card and block geometry of the scroll rules.
    static constexpr double kCardStep = 206;     // card 196 + margin 10
    static constexpr double kHalfCard = 98;
    static constexpr double kRowPadding = 24;
    static constexpr double kSeasonBlockH = 206;

    SeasonRows(VodEnrichment *enrichment, TmdbEpisodeTitles *titles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A new series makes new rows; the same series (by title and group) keeps them.
    void setSeries(const SeriesGroup *series);
    void setFocus(int seasonPosition, int episodePosition, bool active);
    int focusedSeason() const { return m_season; }
    int focusedEpisode() const { return m_episode; }
    bool isActive() const { return m_active; }

    // The header of a season: "<focused+1> / <count>" for the focused season, else
    // "<count> episodios".
    QString countTextFor(int seasonPosition) const;
    // The label, number and image of an episode card at `position` in its season.
    QString labelFor(int season, const M3UEntry &entry, int position) const;
    QString imageFor(int season, const M3UEntry &entry, int position) const;
    // The entry's episode number, else its position + 1.
    static int episodeNumberOf(const M3UEntry &entry, int position);

    Q_INVOKABLE static double episodeScrollTarget(int episodePosition, double rowWidth, double maxExtent);
    Q_INVOKABLE static double seasonScrollTarget(int seasonPosition, double listHeight, double maxExtent);

    // The series' TMDB id, none while it has no record.
    std::optional<QString> seriesTmdbId() const;
    // Asks for the focused season's titles when the TMDB id is known.
    void ensureEpisodeTitles();

signals:
    void focusChanged();
    // The view brings the focused card into sight after its next frame.
    void scrollRequested();

private:
    EpisodeRowModel *episodesOf(int seasonPosition) const;
    void refreshCards();

    VodEnrichment *m_enrichment;
    QPointer<TmdbEpisodeTitles> m_titles;
    std::optional<SeriesGroup> m_series;
    QList<int> m_seasonNumbers;
    mutable QList<EpisodeRowModel *> m_rows; // made when a season is first shown
    int m_season = 0;
    int m_episode = 0;
    bool m_active = false;
    QString m_askedKey;
};

} // namespace tesk
