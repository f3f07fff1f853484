#pragma once

#include "catalog/grouping/ordered_titles.h"
#include "catalog/smart_catalog_section.h"
#include "content/models/app_section.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tesk {

class PlaylistIndexReader;

// Work made on the UI thread from values it owns, so that a worker can run it.
template <typename T>
using WorkerJob = std::function<T()>;
// Whether a provider group title is blocked, owning what it reads (runs in a worker).
using GroupBlockTest = std::function<bool(const QString &)>;

// Announces a raised revision of the shell's seams (see ShellSeams::revisionChanged).
class ShellSeamsNotifier : public QObject {
    Q_OBJECT
signals:
    void revisionChanged();
};

// What the shell reads of the services built above it (parental control, the user's
// lists, the page stack) and of the catalogue rows being built beside it. Each is a
// plug-in function with a harmless default, used while nothing is plugged in: no group
// is blocked, the user's lists are empty, no page lies over the shell, and the rows
// come from the group titles of the index's manifest.
class ShellSeams {
public:
    struct Services {
        // Parental control: the test of blocked provider group titles as it stands now.
        std::function<GroupBlockTest()> groupBlockTest;
        // Parental control: the PIN is set and the session is locked (adult groups hidden).
        std::function<bool()> hideAdultGroups;
        // The user's list: addresses of the entries it holds; its emptiness.
        std::function<QSet<QString>()> myListAddresses;
        std::function<bool()> myListEmpty;
        std::function<bool()> historyEmpty;
        // The page stack over the shell: a page can be popped; pop it.
        std::function<bool()> canPopPage;
        std::function<void()> popPage;
        // Opens the playlist manager as a page over the shell (its add form closed).
        std::function<void()> openPlaylistManager;
        // Offers the update dialog (shown two seconds later when an update asks for it).
        std::function<void()> showUpdateDialogIfNeeded;
        // The image warm-up hook of the metadata enrichment, run when the user leaves
        // the home section.
        std::function<void()> leftHome;
        // Runs after the IPTV accounts are read at the shell's start: the group
        // ordering modes, then the guide's start from the stored playlists.
        std::function<void()> afterAccountsLoaded;
        // The index's sorted group ids of a kind; nullopt falls back to the manifest.
        std::function<std::optional<WorkerJob<OrderedTitles>>(ContentType)> groupsForContentType;
        // The index's catalogue sections of films or series (group summaries with their
        // display names); nullopt falls back to one section of the manifest's group titles.
        std::function<std::optional<WorkerJob<SmartCatalogSectionList>>(ContentType, bool hideAdult)>
                catalogSections;
    };

    static Services &services();
    // Plugs in the rows of the program's index: its sorted groups of each kind, and its
    // catalogue sections of films and series.
    static void plugIndexRows();
    // Raised whenever a plugged-in service announces a change of what it filters or
    // holds, so that memoised rows are computed anew.
    static quint64 revision();
    static void bumpRevision();
    // Emits `revisionChanged()` after each bumpRevision() (not when services are plugged
    // in): the shell and the section bodies rebuild what the seams filter (blocked and
    // adult groups after a parental change or the end of an unlocked session).
    static ShellSeamsNotifier &notifier();

    static GroupBlockTest groupBlockTest();
    static bool hideAdultGroups();
    static QSet<QString> myListAddresses();
    static bool myListEmpty();
    static bool historyEmpty();
    static bool canPopPage();
    static void popPage();
    static void openPlaylistManager();
    static void showUpdateDialogIfNeeded();
    static void leftHome();
    static void afterAccountsLoaded();
    // The group lists as work for a worker, made from what the index holds now.
    static WorkerJob<OrderedTitles> groupsForContentType(const PlaylistIndexReader &index, ContentType kind);
    static WorkerJob<SmartCatalogSectionList> catalogSections(const PlaylistIndexReader &index, ContentType kind,
                                                              bool hideAdult);
};

} // namespace tesk
