#pragma once

#include "app/service_list.h"
#include "core/content/sources/content_source_registry.h"

#include <functional>

namespace tesk {

// The root's app-wide services, in their fixed order, and the objects built once for
// them (the playlist repository, the source-adapter registry, the multi-source loader).
class TeskPlaylistProviders {
public:
    static ServiceList build();
    // Entries 6 and 7 (the metadata enrichment and its switch) belong to a subsystem
    // above the shell: the application library hands them in before the root is made.
    static void setMetadataEntries(std::function<void(ServiceList &)> addEntries);
    // The map from source kind to adapter, built once at start.
    static ContentSourceRegistry buildSourceRegistry();
};

} // namespace tesk
