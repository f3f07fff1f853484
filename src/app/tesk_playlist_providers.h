#pragma once

#include "app/service_list.h"

namespace tesk {

// The root's app-wide services, in their fixed order, and the objects built once for
// them (the playlist repository, the source-adapter registry, the multi-source loader).
class TeskPlaylistProviders {
public:
    static ServiceList build();
};

} // namespace tesk
