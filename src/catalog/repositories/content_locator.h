#pragma once

#include "catalog/repositories/content_repository.h"

#include <QHash>
#include <QObject>
#include <QVariant>

namespace tesk {

// Holds the active content library of the whole program. Loaders put a library in,
// swap it or drop it; readers load it through contentService(). Every activation and
// reset raises `revision`.
class ContentLocator : public QObject {
    Q_OBJECT
public:
    static ContentLocator &instance();

    ContentService &contentService() { return m_contentService; }
    bool hasActiveLibrary() const { return m_aware.activeLibrary().has_value(); }
    qint64 revision() const { return m_revision; }
    bool billboardReady() const { return m_billboardReady; }
    void setBillboardReady(bool ready);
    // Scratch space of the loaders.
    QHash<QString, QVariant> &scratchCache() { return m_scratchCache; }

    // A preview (the small capped library shown while the full load runs) skips the
    // memory trim, keeps the scratch map and starts no classification.
    void activatePlaylistLibrary(ContentLibrary library, bool preview = false);
    // Drops the active library before a rebuild, so only one large library is held.
    void releaseHeavyLibraryBeforeRebuild();
    // Drops the active library when a load ends without usable content.
    void resetToMock();

signals:
    void revisionChanged(qint64 revision);
    void billboardReadyChanged(bool ready);

private:
    explicit ContentLocator(QObject *parent);
    void raiseRevision();

    PlaylistAwareRepository m_aware;
    ContentService m_contentService{m_aware};
    qint64 m_revision = 0;
    bool m_billboardReady = false;
    QHash<QString, QVariant> m_scratchCache;
};

} // namespace tesk
