#include "shell/app/app_startup.h"

#include "shell/app/error_hooks.h"
#include "shell/app/profile_claim.h"
#include "shell/app/profile_temporaries.h"
#include "shell/app/app_root.h"
#include "catalog/classification/adult_access_context.h"
#include "content/epg/iptv_performance_settings.h"
#include "platform/preferences/developer_settings.h"
#include "shell/device/device_profile.h"
#include "platform/async/async.h"
#include "platform/i18n/app_strings.h"
#include "platform/memory/image_memory_cache.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/sqlite_worker.h"
#include "playlist/loader/playlist_expiry_service.h"

#include <SQLiteCpp/Database.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QQuickWindow>

#include <clocale>

namespace tesk {

StartupSequence buildStartupSequence(const StartupHooks &h)
{
    StartupSequence sequence;
    auto run = [&sequence](const char *name, const StartupHooks::Sync &hook) {
        if (hook)
            sequence.run(QString::fromLatin1(name), hook);
    };
    auto await = [&sequence](const char *name, const StartupHooks::Async &hook) {
        if (hook)
            sequence.await(QString::fromLatin1(name), hook);
    };
    auto start = [&sequence](const char *name, const StartupHooks::Async &hook) {
        if (hook)
            sequence.start(QString::fromLatin1(name), hook);
    };
    run("toolkit binding", h.toolkitBinding);
    run("sqlite", h.sqlite);
    await("metadata config", h.metadataConfig);
    start("weather", h.weather);
    run("toolkit error hook", h.toolkitErrorHook);
    run("unhandled error hook", h.unhandledErrorHook);
    run("image cache limits", h.imageCacheLimits);
    await("device profile", h.deviceProfile);
    run("media engine", h.mediaEngine);
    await("security", h.security);
    run("metadata scheduler", h.metadataScheduler);
    await("developer settings", h.developerSettings);
    await("iptv performance", h.iptvPerformance);
    await("backend client", h.backendClient);
    await("adult access", h.adultAccess);
    await("playlist expiry", h.playlistExpiry);
    await("parental control", h.parentalControl);
    await("watch history", h.watchHistory);
    await("playback languages", h.playbackLanguages);
    await("user content", h.userContent);
    await("local profiles", h.localProfiles);
    await("cloud sync", h.cloudSync);
    await("active parental profile", h.activeParentalProfile);
    run("follow profile changes", h.followProfileChanges);
    await("app update", h.appUpdate);
    run("orientations", h.orientations);
    run("system bars", h.systemBars);
    run("root", h.runRoot);
    return sequence;
}

StartupHooks defaultStartupHooks(QQuickWindow *window)
{
    StartupHooks h;
    h.toolkitBinding = [] {
        applyApplicationIdentity();
        // Qt sets the numeric locale from the environment; libmpv parses numbers with
        // the C locale and refuses to start under any other.
        std::setlocale(LC_NUMERIC, "C");
        // Preference changes are written behind the UI: the last ones land as the
        // event loop ends, before the program goes.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { Preferences::flushAll(); });
    };
    h.sqlite = [] {
        // Loads SQLite once up front, so a broken library shows here rather than on the
        // first catalogue query. Each store opens its own file on its own worker thread.
        SQLite::Database probe(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    };
    // h.metadataConfig: set by the application library (the enrichment sits above the shell).
    // h.weather: set by the application library (WeatherState::instance().init()).
    h.toolkitErrorHook = [] { ErrorHooks::installToolkitErrorHook(); };
    h.unhandledErrorHook = [] { ErrorHooks::installUnhandledErrorHook(); };
    h.imageCacheLimits = [] {
        ImageMemoryCache::instance().setMaximumSize(kStartupImageCacheCount);
        ImageMemoryCache::instance().setMaximumSizeBytes(kStartupImageCacheBytes);
    };
    h.deviceProfile = [] { return DeviceProfile::instance().init(); };
    // h.mediaEngine: set by the application library (the player sits above the shell).
    // h.security: SecurityService::instance().init().
    // h.metadataScheduler: set by the application library.
    h.developerSettings = [] { return DeveloperSettings::instance().init(); };
    h.iptvPerformance = [] { return IptvPerformanceSettings::instance().init(); };
    // h.backendClient: SupabaseClientHolder::init().
    h.adultAccess = [] { return AdultAccessContext::instance().init(); };
    h.playlistExpiry = [] { return PlaylistExpiryService::instance().init(); };
    // h.parentalControl: ParentalControlService::instance().init().
    // h.watchHistory, h.playbackLanguages: set by the application library.
    // h.userContent: UserContentStateRepository::instance().load().
    // h.localProfiles: LocalProfileService::instance().init().
    // h.cloudSync: CloudSyncEngine::instance().initialize().
    // h.activeParentalProfile: applyActiveProfile(LocalProfileService::instance(), ParentalControlService::instance()).
    // h.followProfileChanges: followActiveProfile(LocalProfileService::instance(), ParentalControlService::instance()).
    // h.appUpdate: AppUpdateService::instance().init().
    // h.orientations, h.systemBars: no counterpart on a desktop, where a window has no
    // orientation to request and no system bars to style.
    QPointer<QQuickWindow> target(window);
    h.runRoot = [target] {
        if (!target)
            return;
        auto *root = new AppRoot(target);
        root->show(target);
    };
    return h;
}

void applyApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tesk"));
    QCoreApplication::setApplicationName(QStringLiteral("tesk_player"));
}

bool startApplication(QQuickWindow *window, const std::function<StartupHooks()> &makeHooks, QString profileFolder)
{
    if (profileFolder.isEmpty()) {
        applyApplicationIdentity();
        profileFolder = QFileInfo(Preferences::defaultFilePath()).absolutePath();
    }
    if (!ProfileClaim::claim(profileFolder)) {
        ProfileClaim::showAlreadyRunning(window, ProfileClaim::alreadyRunningText(profileFolder));
        return false;
    }
    // Now, before any step can start a write: its temporary would be taken for one a
    // killed process left.
    if (ProfileClaim::isHeld())
        ProfileTemporaries::removeLeftBehind(ProfileTemporaries::foldersOf(profileFolder));
    // Said in the language of the moment it is shown (the shell's snack bar).
    PreferenceWriter::setDiskFullNotice([] {
        return AppStrings::tr(QStringLiteral(
                "No se pueden guardar los ajustes: el disco está lleno. Se guardarán en cuanto haya espacio."));
    });
    // A profile that cannot be written (read-only, or a file where one of its folders
    // should be): what is not kept, and where.
    PreferenceWriter::unwritableNotice().setText([](const QString &folder) {
        return AppStrings::tr(QStringLiteral("No se pueden guardar los ajustes: no se puede escribir en {dir}."))
                .replace(QStringLiteral("{dir}"), folder);
    });
    SqliteWorker::unwritableFolderNotice().setText([](const QString &folder) {
        return AppStrings::tr(QStringLiteral("No se pueden guardar ni el historial de reproducción ni el catálogo: "
                                             "no se puede escribir en {dir}."))
                .replace(QStringLiteral("{dir}"), folder);
    });
    detach(buildStartupSequence(makeHooks()).execute(), "start-up sequence");
    return true;
}

} // namespace tesk
