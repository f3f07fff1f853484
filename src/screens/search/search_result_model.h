#pragma once

#include "content/models/m3u_entry.h"
#include "screens/search/catalog_search.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>
#include <memory>

namespace tesk {

class TmdbEnrichmentService;

// What a result card shows as its picture: an address drawn to cover the card or to
// fit inside it, or the placeholder with an icon.
struct SearchResultPoster {
    QString address; // empty: the placeholder
    bool cover = false;
    QString placeholderIcon;

    // Films: the fan-art poster, the entry's logo, the TMDB poster (cover when there is
    // one). Series: the TMDB or fan-art poster; without one a placeholder while a lookup
    // is open, else the entry's logo unless it looks like an episode still. Channels and
    // radio: the entry's logo.
    static SearchResultPoster of(const M3UEntry &entry, const TmdbEnrichmentService &enrichment);
};

// The cards of one result rail (or the preview, or the touch list's rows of a
// section). Pictures follow the enrichment: refresh() redraws them without resetting.
class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SearchBodyPanel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // series title of a series, else the name
        GroupRole,
        PosterRole,
        CoverRole,
        PlaceholderIconRole,
        ThumbnailRole, // the entry's logo as a plain network image source (touch rows)
    };

    SearchResultModel(const TmdbEnrichmentService *enrichment, QObject *parent = nullptr);

    void setEntries(M3UEntryList entries);
    const M3UEntryList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    // The pictures again (a record arrived or a lookup ended).
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    const TmdbEnrichmentService *m_enrichment;
    M3UEntryList m_entries;
};

// The rails: one row per shown section, with its title, icon, count and cards.
class SearchSectionModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SearchBodyPanel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TitleRole = Qt::UserRole + 1, IconRole, CountRole, ItemsRole };

    SearchSectionModel(const TmdbEnrichmentService *enrichment, QObject *parent = nullptr);

    // Keeps the rails whose title stays, so their views and scrolls survive a partial
    // result; rails are added and removed at the end.
    void setSections(const QList<SearchResultSection> &sections);
    int count() const { return int(m_rails.size()); }
    SearchResultModel *rail(int index) const;
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    struct Rail {
        QString title;
        QString icon;
        std::unique_ptr<SearchResultModel> items;
    };
    const TmdbEnrichmentService *m_enrichment;
    std::vector<Rail> m_rails;
};

} // namespace tesk
