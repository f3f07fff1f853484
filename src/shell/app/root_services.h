#pragma once

#include "shell/app/service_list.h"
#include "content/sources/content_source_registry.h"

#include <functional>

namespace tesk {

// The root's app-wide services, in their fixed order, and the objects built once for
// them (the playlist repository, the source-adapter registry, the multi-source loader).
class RootServices {
public:
    // A root-owned service built by a library above the shell (which the shell cannot
    // link): the application library hands its factory in before the root is made.
    struct RootServiceFactory {
        QString name;
        const QMetaObject *type = nullptr;
        std::function<QObject *(QObject *root)> make;
    };
    // The live-channel player (made with the root).
    static void setLiveChannelPlayerFactory(RootServiceFactory factory);

    static ServiceList build();
    // The update service lives above the shell: the application library hands in the
    // line that adds it (before the root is built). Without one the root lists none.
    static void setUpdateEntry(std::function<void(ServiceList &)> addEntry);
    // Parental control lives above the shell: the application library hands in the line
    // that adds it (before the root is built). Without one the root lists none.
    static void setParentalControlEntry(std::function<void(ServiceList &)> addEntry);
    // The weather provider lives above the shell as well: handed in the same way.
    static void setWeatherEntry(std::function<void(ServiceList &)> addEntry);
    // The user-content store lives above the shell too: the loader tells it the scope
    // of the active playlists through this sink (none: the loader skips it).
    static void setUserContentScopeSink(std::function<void(QString scope)> sink);
    // The metadata enrichment and its switch belong to a subsystem above the shell: the
    // application library hands them in before the root is made.
    static void setMetadataEntries(std::function<void(ServiceList &)> addEntries);
    // Parental control's blocked playlists live above the shell too: `ids` gives the
    // active profile's, `subscribe` calls its function after every change of parental
    // control (a profile switch included) while `context` lives. The loader treats a
    // blocked playlist as disabled and follows the changes.
    struct BlockedPlaylists {
        std::function<QStringList()> ids;
        std::function<void(QObject *context, std::function<void()> onChange)> subscribe;
    };
    static void setBlockedPlaylists(BlockedPlaylists blocked);
    // The map from source kind to adapter, built once at start.
    static ContentSourceRegistry buildSourceRegistry();
};

} // namespace tesk
