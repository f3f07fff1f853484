#pragma once

#include "metadata/visual_metadata.h"

#include <QHash>
#include <QObject>
#include <QSet>

namespace tesk {

// The user's enrichment switch, shown and toggled by the metadata settings page. On at
// every start (not stored). Off, the enrichment sends nothing and serves only what it
// holds in memory and on disk. Made by the application root at its first lookup.
class MetadataSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enrichmentEnabled READ enrichmentEnabled WRITE setEnrichmentEnabled NOTIFY changed)
public:
    explicit MetadataSwitch(QObject *parent = nullptr);

    bool enrichmentEnabled() const { return m_enrichmentEnabled; }
    void setEnrichmentEnabled(bool enabled);
    // Empties the transient records, ids and current id, and notifies.
    Q_INVOKABLE void clearTransientState();

signals:
    void changed();

private:
    bool m_enrichmentEnabled = true;
    QHash<QString, VisualMetadata> m_records;
    QSet<QString> m_contentIds;
    QString m_currentContentId;
};

} // namespace tesk
