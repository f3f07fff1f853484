#pragma once

#include "shell/app/startup_sequence.h"

#include <functional>

class QQuickWindow;

namespace tesk {

// The application's start sequence: one hook per step, in the order the services
// must come up. A hook left empty is a step whose service is not part of the program
// yet and is skipped; giving a service its step is filling in its one line in
// defaultStartupHooks().
struct StartupHooks {
    using Sync = StartupSequence::SyncStep;
    using Async = StartupSequence::AsyncStep;

    Sync toolkitBinding;        //  1 application identity, numeric locale for libmpv
    Sync sqlite;                //  2 SQLite library and the background database factory
    Async metadataConfig;       //  3 the user's own metadata service keys
    Async weather;              //  4 weather places and refresh timer: started, not awaited
    Sync toolkitErrorHook;      //  5
    Sync unhandledErrorHook;    //  6
    Sync imageCacheLimits;      //  7 260 images, 96 MiB
    Async deviceProfile;        //  8
    Sync mediaEngine;           //  9 libmpv; failing leaves playback off, not the program
    Async security;             // 10 security PIN settings
    Sync metadataScheduler;     // 11 at most 2 metadata tasks at once
    Async developerSettings;    // 12
    Async iptvPerformance;      // 13
    Async backendClient;        // 14
    Async adultAccess;          // 15
    Async playlistExpiry;       // 16
    Async parentalControl;      // 17
    Async watchHistory;         // 18
    Async playbackLanguages;    // 19
    Async userContent;          // 20
    Async localProfiles;        // 21 also gives the user-content store the profile prefix
    Async cloudSync;            // 22
    Async activeParentalProfile; // 23 parental blocks of the active profile from the first screen
    Sync followProfileChanges;  // 24 keeps parental control on the active profile for good
    Async appUpdate;            // 25
    Sync orientations;          // 26 landscape left, landscape right, portrait up
    Sync systemBars;            // 27
    Sync runRoot;               // 28 the application root in the window
};

// The image-cache limits set at start; the playlist loader lowers and restores them.
inline constexpr int kStartupImageCacheCount = 260;
inline constexpr qint64 kStartupImageCacheBytes = 100663296; // 96 MiB

StartupSequence buildStartupSequence(const StartupHooks &hooks);

// The hooks of the real program: the services that exist, the root shown in `window`.
StartupHooks defaultStartupHooks(QQuickWindow *window);

// The program's name, which names its configuration, data and cache folders.
void applyApplicationIdentity();

// The entry function's work. The profile comes first (ProfileClaim), before
// `makeHooks` runs: building the hooks already opens stores. When another running
// player holds the profile, `window` says so and the program ends: nothing is built or
// written, and false is returned. Otherwise the start sequence of the hooks is started
// (the application library adds the hooks of the subsystems above the shell); the
// root appears when it ends. `profileFolder` is the configuration folder of the
// program's name unless given (tests).
bool startApplication(QQuickWindow *window, const std::function<StartupHooks()> &makeHooks,
                      QString profileFolder = QString());

} // namespace tesk
