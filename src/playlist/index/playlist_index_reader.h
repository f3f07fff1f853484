#pragma once

#include "catalog/grouping/group_summary.h"
#include "catalog/grouping/ordered_titles.h"
#include "catalog/smart_catalog_section.h"
#include "content/models/app_section.h"
#include "content/models/m3u_entry.h"
#include "playlist/parser/playlist_manifest.h"
#include "playlist/index/playlist_index_state.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesk {

// The playlist index as the screens read it: its status, the loaded sections and
// their counts, the group lists made from them, and one signal for every change.
// Screens get it from the application root and never feed the index: bodies reach
// it through the playlist loader alone.
//
// A screen may ask for a section to be loaded, or for the series map to be built:
// both are reads that the index answers when it can. Lives on the UI thread.
class PlaylistIndexReader : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- Status ----------------------------------------------------------------
    virtual const PlaylistIndexState &state() const = 0;
    virtual const std::optional<PlaylistManifest> &manifest() const = 0;
    virtual std::optional<QString> currentHash() const = 0;
    // "Descargando lista…" and the like while a load runs; none otherwise.
    virtual std::optional<QString> loadStatusText() const = 0;
    // Raised whenever a list derived from the index may be stale: screens compare it
    // with the value they last saw.
    virtual qint64 cacheGeneration() const = 0;
    // Raised each time the group summaries and catalogue sections are emptied (an
    // invalidation, or new section statistics or series map): rows built from them
    // before are stale.
    virtual qint64 listCacheGeneration() const = 0;

    // --- Sections ------------------------------------------------------------------
    // The loaded section lists (owned by the index; do not change them).
    virtual const QHash<ContentSection, M3UEntryList> &sections() const = 0;
    virtual IndexLoadStatus sectionStatus(ContentSection section) const = 0;
    bool isSectionReady(ContentSection section) const { return sectionStatus(section) == IndexLoadStatus::ready; }
    bool isSectionLoading(ContentSection section) const { return sectionStatus(section) == IndexLoadStatus::loading; }
    bool isSectionError(ContentSection section) const { return sectionStatus(section) == IndexLoadStatus::error; }
    virtual std::optional<QString> sectionError(ContentSection section) const = 0;
    // Entries of a section as the manifest counts them (before the section is loaded).
    virtual qint64 manifestSectionCount(ContentSection section) const = 0;
    // Loads a section once: from its section file, else parsed from the stored body,
    // the body in memory or a body downloaded again. Joins a load in progress. A
    // failure becomes the section's error state.
    virtual QCoro::Task<> loadSection(ContentSection section) = 0;
    // The loaded sections and the series map; starts a rebuild of the series map when
    // the series entries changed (the previous map is returned meanwhile).
    virtual PlaylistIndex index() = 0;
    // The series map of the current series entries, built when needed.
    virtual QCoro::Task<SeriesMapPtr> ensureSeriesMapReady() = 0;
    // The series the detail page has open (kept in the state).
    virtual void openSeries(const QString &key) = 0;
    virtual void clearSeriesNavigation() = 0;

    // --- Groups ------------------------------------------------------------------
    // The listed groups of a section: provider groups without the junk ones (most
    // entries stamped with a web domain), virtual groups of the last three years for
    // films and series, ordered by the type's order mode. Built from the manifest's
    // titles and the section's statistics, never by walking entries.
    virtual GroupSummaryList groupsForContentTypeSummaries(ContentType type) = 0;
    virtual QStringList groupsForContentType(ContentType type) = 0;
    virtual SmartCatalogSectionList catalogSectionsForContentType(ContentType type, bool hideAdult = false) = 0;
    // The ids of groupsForContentType and the sections, as work that owns its inputs:
    // made now on the UI thread, run in a worker (a list can hold a million groups).
    virtual std::function<OrderedTitles()> groupIdsJob(ContentType type) = 0;
    virtual std::function<SmartCatalogSectionList()> catalogSectionsJob(ContentType type, bool hideAdult) = 0;
    // The provider group titles behind a listed group (the id alone when unknown).
    virtual QSet<QString> rawGroupTitlesFor(ContentType type, const QString &groupId) = 0;
    virtual SmartGroupMode getGroupOrderMode(ContentType type) const = 0;

signals:
    void changed();
};

} // namespace tesk
