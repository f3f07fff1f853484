#pragma once

#include "shell/app/startup_sequence.h"

#include <functional>

class QQuickWindow;

namespace tesk {

// The application's start sequence: one hook per step, in the order the services
// must come up (buildStartupSequence). The shell fills in its own steps in
// defaultStartupHooks() and the application library those of the libraries above the
// shell; a hook left empty is skipped (orientations and systemBars, which a desktop
// window has no use for).
struct StartupHooks {
    using Sync = StartupSequence::SyncStep;
    using Async = StartupSequence::AsyncStep;

    Sync toolkitBinding;        // application identity, numeric locale for libmpv
    Sync sqlite;                // SQLite library and the background database factory
    Async metadataConfig;       // the user's own metadata service keys
    Async weather;              // weather places and refresh timer: started, not awaited
    Sync toolkitErrorHook;
    Sync unhandledErrorHook;
    Sync imageCacheLimits;      // 260 images, 96 MiB
    Async deviceProfile;
    Sync mediaEngine;           // libmpv; failing leaves playback off, not the program
    Async security;             // security PIN settings
    Sync metadataScheduler;     // at most 2 metadata tasks at once
    Async developerSettings;
    Async iptvPerformance;
    Async backendClient;
    Async adultAccess;
    Async playlistExpiry;
    Async parentalControl;
    Async watchHistory;
    Async playbackLanguages;
    Async userContent;
    Async localProfiles;        // also gives the user-content store the profile prefix
    Async cloudSync;
    Async activeParentalProfile; // parental blocks of the active profile from the first screen
    Sync followProfileChanges;  // keeps parental control on the active profile for good
    Async appUpdate;
    Sync orientations;          // landscape left, landscape right, portrait up
    Sync systemBars;
    Sync runRoot;               // the application root in the window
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
