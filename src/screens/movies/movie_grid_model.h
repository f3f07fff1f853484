#pragma once

#include "content/models/m3u_entry.h"

#include <QAbstractListModel>
#include <QList>

#include <functional>
#include <optional>

namespace tesk {

class VodEnrichment;

// The films grid's rows: the entries at the visible positions, in display order. A new
// list resets the model once; an arriving record refreshes the poster of the rows that
// are built, so the grid keeps its delegates and scroll position. Titles are the
// display titles, cut by the view.
class MovieGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, YearRole, PosterRole, AccentRole, InitialRole, HistoryIdRole };

    explicit MovieGridModel(VodEnrichment *enrichment, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setList(const M3UEntryList &entries, const QList<int> &visible);
    // Records arrived: the posters are chosen again.
    void refreshPosters();

    const M3UEntry *entryAt(int position) const;
    int count() const { return int(m_visible.size()); }

    // The address a film's poster shows: fan-art poster, the entry's own image, the
    // TMDB poster, by the image rules; empty when none is chosen.
    static QString posterFor(const M3UEntry &entry, VodEnrichment &enrichment);

private:
    VodEnrichment *m_enrichment;
    M3UEntryList m_entries;
    QList<int> m_visible;
};

// The accent colour of a provider group (ARGB), the tint behind its posters.
quint32 vodGroupAccent(const QString &groupTitle);
// The first letter of a display title in upper case, "?" for an empty one.
QString vodInitial(const QString &displayTitle);

} // namespace tesk
