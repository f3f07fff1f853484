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
    // Slot 9, parental control, lives above the shell: the application library hands
    // in the line that adds it (before the root is built). Without one the slot stays empty.
    static void setParentalControlEntry(std::function<void(ServiceList &)> addEntry);
    // The map from source kind to adapter, built once at start.
    static ContentSourceRegistry buildSourceRegistry();
};

} // namespace tesk
