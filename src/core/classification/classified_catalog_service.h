#pragma once

#include "core/classification/dynamic_filter_builder.h"
#include "core/content/models/content_library.h"

#include <QCoro/QCoroTask>

#include <QObject>

namespace tesk {

class YieldCounter;

// What one finished rebuild computed. The service keeps none of it; it is handed to
// whoever listens to rebuilt() at that moment.
struct ClassificationOutcome {
    qint64 classifiedCount = 0;
    TeskDynamicFilterList filters;
    TeskDynamicFilterList movieFilters;
    TeskDynamicFilterList seriesFilters;
    TeskDynamicFilterList channelFilters;
};

// Classifies every item of the active library and counts the labels into filter
// lists. A rebuild waits 2 s after its request (bursts of library changes give one
// rebuild, of the last library), gives the event loop a turn every 350 items and
// stops at once when a newer request or a clear comes in.
class ClassifiedCatalogService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRebuildDelayMs = 2000;
    static constexpr qint64 kItemsPerYield = 350;

    explicit ClassifiedCatalogService(QObject *parent);
    static ClassifiedCatalogService &instance();

    quint64 generation() const { return m_generation; }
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
    quint64 m_generation = 0;
    bool m_rebuilding = false;
};

} // namespace tesk
