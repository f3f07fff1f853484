#pragma once

#include "catalog/classification/dynamic_filter_builder.h"
#include "content/models/content_library.h"

#include <QCoro/QCoroTask>

#include <QObject>

#include <atomic>
#include <memory>

namespace tesk {

class YieldCounter;

// What one finished rebuild computed. The service keeps none of it; it is handed to
// whoever listens to rebuilt() at that moment.
struct ClassificationOutcome {
    qint64 classifiedCount = 0;
    DynamicFilterList filters;
    DynamicFilterList movieFilters;
    DynamicFilterList seriesFilters;
    DynamicFilterList channelFilters;
};

// Classifies every item of the active library and counts the labels into filter
// lists. A rebuild waits 2 s after its request (bursts of library changes give one
// rebuild, of the last library), gives the event loop one turn, then classifies and
// counts in a worker (a few hundred thousand items would hold the UI thread for tens
// of milliseconds per 350), which stops within 350 items when a newer request or a
// clear comes in; its result is then dropped.
class ClassifiedCatalogService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRebuildDelayMs = 2000;
    static constexpr qint64 kItemsPerYield = 350;

    explicit ClassifiedCatalogService(QObject *parent);
    static ClassifiedCatalogService &instance();

    quint64 generation() const { return m_generation->load(); }
    bool rebuilding() const { return m_rebuilding; }

    void scheduleRebuild(ContentLibrary library);
    QCoro::Task<> rebuildFromLibrary(ContentLibrary library, quint64 g);
    // The turns rebuilds have given.
    static YieldCounter &rebuildYields();
    // Abandons any scheduled or running rebuild.
    void clear(bool notify = true);

    static MediaItem _toMediaItem(const ContentItem &item, const QString &groupTitle);

signals:
    void changed();
    void rebuilt(const tesk::ClassificationOutcome &outcome);

private:
    DynamicFilterBuilder m_filterBuilder;
    // Read by the worker to stop an abandoned rebuild.
    std::shared_ptr<std::atomic<quint64>> m_generation = std::make_shared<std::atomic<quint64>>(0);
    bool m_rebuilding = false;
};

} // namespace tesk
