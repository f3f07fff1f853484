#pragma once

#include "metadata/visual_metadata.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tesk {

class TmdbEnrichmentService;

// Selects the enriched record of one content id, so that a view rebuilds only when
// that title's record changes: recordChanged() is emitted when the record it holds
// differs from the one it held before, never for another title's record. In QML:
//   TmdbSelector { id: meta; contentId: ... }  then  meta.record.overview
class TmdbSelector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString contentId READ contentId WRITE setContentId NOTIFY contentIdChanged)
    Q_PROPERTY(bool hasRecord READ hasRecord NOTIFY recordChanged)
    // The record's fields by name (title, overview, posterUrl, backdropUrl,
    // fanartPosterUrl, fanartBackdropUrl, year, rating, runtimeMinutes, genres, actors,
    // directors), plus "backdrop" and "poster": the pictures a panel shows (the
    // enriched one, else the fan-art one; empty when neither). Empty without a record.
    Q_PROPERTY(QVariantMap record READ recordMap NOTIFY recordChanged)
public:
    explicit TmdbSelector(QObject *parent = nullptr);
    // `service` null: the process-wide enrichment service.
    explicit TmdbSelector(TmdbEnrichmentService *service, QObject *parent = nullptr);

    QString contentId() const { return m_contentId; }
    void setContentId(const QString &contentId);
    bool hasRecord() const { return m_record.has_value(); }
    const std::optional<VisualMetadata> &record() const { return m_record; }
    QVariantMap recordMap() const;

    // The backdrop and poster a panel shows of a record: the enriched address, else the
    // fan-art one; empty when neither is given.
    static QString backdropOf(const VisualMetadata &record);
    static QString posterOf(const VisualMetadata &record);

signals:
    void contentIdChanged();
    void recordChanged();

private:
    void onRecordChanged(const QString &contentId);
    void select();

    QPointer<TmdbEnrichmentService> m_service;
    QString m_contentId;
    std::optional<VisualMetadata> m_record;
};

} // namespace tesk
