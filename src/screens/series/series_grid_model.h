#pragma once

#include "content/models/series_group.h"

#include <QAbstractListModel>
#include <QList>

namespace tesk {

class VodEnrichment;

// The series grid's rows, in display order. A new list resets the model once; an
// arriving record refreshes the posters of the rows that are built.
class SeriesGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, PosterRole, SpinningRole, AccentRole, InitialRole };

    explicit SeriesGridModel(VodEnrichment *enrichment, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setList(const QList<SeriesGroup> &series);
    void refreshPosters();
    const SeriesGroup *seriesAt(int position) const;
    const QList<SeriesGroup> &all() const { return m_series; }
    int count() const { return int(m_series.size()); }

    // What a card's poster area shows: the fan-art or TMDB poster; without one a
    // spinner while a lookup is open, else the series' own logo unless it looks like
    // an episode still; empty for the initial.
    struct Poster {
        QString address;
        bool spinning = false;
    };
    static Poster posterFor(const SeriesGroup &series, VodEnrichment &enrichment);

private:
    VodEnrichment *m_enrichment;
    QList<SeriesGroup> m_series;
};

} // namespace tesk
