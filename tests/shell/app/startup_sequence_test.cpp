/*
 * Runs start sequences built from StartupHooks and checks the order of their steps, that a
 * throwing step does not stop the rest, and that an empty hook makes no step. Recorder supplies
 * hooks that write begin and end marks into one list, and runToEnd turns the event loop until a
 * sequence is over, which its asynchronous steps need. Two fake services show how parental control
 * follows the profiles. The last test runs the program's default hooks on a real window and on
 * process-wide singletons, so it prepares their state first and undoes part of it afterwards.
 */
#include "shell/app/app_startup.h"
#include "shell/app/error_hooks.h"
#include "shell/app/profile_parental_link.h"
#include "shell/app/app_root.h"
#include "catalog/classification/adult_access_context.h"
#include "content/epg/iptv_performance_settings.h"
#include "platform/preferences/developer_settings.h"
#include "shell/device/device_profile.h"
#include "platform/async/async.h"
#include "platform/memory/image_memory_cache.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>

#include <memory>
#include <stdexcept>

namespace tesk {
namespace {

// Records what the steps do: "name" for a synchronous step, "name>" when an
// asynchronous one begins and "name<" when it ends, a turn of the event loop later.
struct Recorder {
    QStringList events;

    StartupHooks::Sync sync(const QString &name)
    {
        // The hook keeps a pointer to this recorder, so the recorder must outlive the hooks and
        // every sequence built from them.
        return [this, name] { events << name; };
    }
    StartupHooks::Async async(const QString &name, int turns = 1)
    {
        return [this, name, turns] { return run(this, name, turns); };
    }
    // A static function with parameters, because a coroutine copies its parameters into its own
    // frame. Captures of a coroutine lambda stay in the lambda object, which may be gone when the
    // body resumes.
    static QCoro::Task<> run(Recorder *self, QString name, int turns)
    {
        self->events << name + QLatin1Char('>');
        for (int i = 0; i < turns; ++i)
            co_await yieldToEventLoop();
        self->events << name + QLatin1Char('<');
    }
};

// Fills the hooks with recording ones. The marks are the test's own short names and not the step
// names: the media engine, for example, is recorded as "mpv".
StartupHooks recordingHooks(Recorder &r)
{
    StartupHooks h;
    h.toolkitBinding = r.sync("binding");
    h.sqlite = r.sync("sqlite");
    h.metadataConfig = r.async("metadataConfig");
    h.weather = r.async("weather", 6); // still starting while later steps run
    h.toolkitErrorHook = r.sync("toolkitHook");
    h.unhandledErrorHook = r.sync("unhandledHook");
    h.imageCacheLimits = r.sync("imageCache");
    h.deviceProfile = r.async("deviceProfile");
    h.mediaEngine = r.sync("mpv");
    h.security = r.async("security");
    h.metadataScheduler = r.sync("scheduler");
    h.developerSettings = r.async("developer");
    h.iptvPerformance = r.async("iptvPerformance");
    h.backendClient = r.async("backend");
    h.adultAccess = r.async("adult");
    h.playlistExpiry = r.async("expiry");
    h.parentalControl = r.async("parental");
    h.watchHistory = r.async("history");
    h.playbackLanguages = r.async("languages");
    h.userContent = r.async("userContent");
    h.localProfiles = r.async("profiles");
    h.cloudSync = r.async("cloudSync");
    h.activeParentalProfile = r.async("activeParental");
    h.followProfileChanges = r.sync("follow");
    h.appUpdate = r.async("update");
    h.orientations = r.sync("orientations");
    h.systemBars = r.sync("bars");
    h.runRoot = r.sync("root");
    return h;
}

void runToEnd(const StartupSequence &sequence)
{
    bool done = false;
    // The sequence is passed by value, so the coroutine's frame holds its own copy while the steps
    // are suspended.
    auto body = [](StartupSequence sequence, bool *done) -> QCoro::Task<> {
        co_await sequence.execute();
        *done = true;
    };
    auto task = body(sequence, &done);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000)) << "the start sequence did not finish";
}

TEST(StartupSequence, StepsRunInTheirOrderAndAwaitedStepsFinishFirst)
{
    Recorder recorder;
    runToEnd(buildStartupSequence(recordingHooks(recorder)));

    QStringList events = recorder.events;
    // The weather start is not awaited: it began in its place, after the
    // metadata configuration, and ended later, somewhere.
    ASSERT_EQ(events.count(QStringLiteral("weather<")), 1);
    const int weatherEnd = events.indexOf(QStringLiteral("weather<"));
    // An awaited weather start would have ended directly after its begin mark. Ending after the
    // device profile has begun proves that a later step did not wait for it.
    EXPECT_GT(weatherEnd, events.indexOf(QStringLiteral("deviceProfile>"))) << "the weather start was awaited";
    // Where this mark falls depends on how many turns the other steps take, so it is removed and
    // the rest can be compared exactly.
    events.removeAt(weatherEnd);

    const QStringList expected{
        "binding",       "sqlite",           "metadataConfig>", "metadataConfig<", "weather>",      "toolkitHook",
        "unhandledHook", "imageCache",       "deviceProfile>",  "deviceProfile<",  "mpv",           "security>",
        "security<",     "scheduler",        "developer>",      "developer<",      "iptvPerformance>", "iptvPerformance<",
        "backend>",      "backend<",         "adult>",          "adult<",          "expiry>",       "expiry<",
        "parental>",     "parental<",        "history>",        "history<",        "languages>",    "languages<",
        "userContent>",  "userContent<",     "profiles>",       "profiles<",       "cloudSync>",    "cloudSync<",
        "activeParental>", "activeParental<", "follow",         "update>",         "update<",       "orientations",
        "bars",          "root"};
    EXPECT_EQ(events, expected);
}

TEST(StartupSequence, AFailingStepIsLoggedAndTheRestStillRuns)
{
    Recorder recorder;
    StartupHooks hooks = recordingHooks(recorder);
    // Two ways to fail: this hook throws straight from a plain call, while the security hook below
    // throws after a suspension, so its exception arrives through the awaited task.
    hooks.mediaEngine = [] { throw std::runtime_error("libmpv.so.2: cannot open shared object file"); };
    hooks.security = []() -> QCoro::Task<> {
        co_await yieldToEventLoop();
        throw std::runtime_error("secure store locked");
    };
    testing::LogCapture::clear();
    runToEnd(buildStartupSequence(hooks));

    EXPECT_FALSE(recorder.events.contains(QStringLiteral("mpv")));
    EXPECT_TRUE(recorder.events.contains(QStringLiteral("scheduler")));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("root")) << "the root must be shown whatever failed";
    const QStringList failures = testing::LogCapture::linesContaining(QStringLiteral("[Tesk][UnhandledError] start-up step"));
    // Exactly two lines, in step order: the media engine runs before security, which fixes the
    // indexes used below.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("\"media engine\" failed: libmpv.so.2")));
    EXPECT_TRUE(failures[1].contains(QStringLiteral("\"security\" failed: secure store locked")));
}

TEST(StartupSequence, EmptyHooksAreSkipped)
{
    StartupHooks hooks;
    Recorder recorder;
    hooks.deviceProfile = recorder.async("deviceProfile");
    hooks.runRoot = recorder.sync("root");
    const StartupSequence sequence = buildStartupSequence(hooks);
    // The sequence is only built, not run: two filled hooks must give two names, in the order of
    // the steps.
    EXPECT_EQ(sequence.stepNames(), (QStringList{"device profile", "root"}));
}

// Stand-ins for the profile and parental services, with the calls the link makes.
class FakeProfiles : public QObject {
    Q_OBJECT
public:
    QString active = QStringLiteral("default");
    QString activeId() const { return active; }
signals:
    void changed();
};

class FakeParental : public QObject {
    Q_OBJECT
public:
    QStringList switchedTo;
    QCoro::Task<> setActiveProfile(QString id)
    {
        // Yields first, so a switch is recorded at least one turn after the call and a test has to
        // wait for it.
        co_await yieldToEventLoop();
        switchedTo << id;
    }
};

TEST(StartupSequence, ParentalControlFollowsEveryProfileNotification)
{
    FakeProfiles profiles;
    FakeParental parental;
    profiles.active = QStringLiteral("p1");
    StartupHooks hooks;
    hooks.activeParentalProfile = [&profiles, &parental] { return applyActiveProfile(profiles, parental); };
    hooks.followProfileChanges = [&profiles, &parental] { followActiveProfile(profiles, parental); };
    runToEnd(buildStartupSequence(hooks));
    // A single entry, made by the activeParentalProfile step: starting to follow the changes must
    // not switch a second time.
    EXPECT_EQ(parental.switchedTo, QStringList{"p1"}) << "the start must apply the active profile";

    profiles.active = QStringLiteral("p2");
    emit profiles.changed();
    emit profiles.changed(); // a rename notifies too
    // Three switches in all: p1 from the start and one for each of the two signals. The second
    // signal counts although p2 is already active, so repeats are not filtered out.
    EXPECT_TRUE(QTest::qWaitFor([&parental] { return parental.switchedTo.size() == 3; }, 2000));
    EXPECT_EQ(parental.switchedTo, (QStringList{"p1", "p2", "p2"}));
}

TEST(StartupSequence, TheProgramsSequenceBringsUpTheServicesThatExistAndShowsTheRoot)
{
    testing::ScopedPreferences prefs;
    // Stored before the sequence runs, because the device profile step has to pick it up; the Tv
    // setting checked below comes from here.
    prefs->setString(QStringLiteral("tesk.device.mode"), QStringLiteral("tv"));
    // The cache is shared by the whole process. Going back to the defaults keeps limits set
    // earlier from passing for the work of the start.
    ImageMemoryCache::instance().setMaximumSize(ImageMemoryCache::kDefaultMaximumSize);
    ImageMemoryCache::instance().setMaximumSizeBytes(ImageMemoryCache::kDefaultMaximumSizeBytes);
    // Created before the sequence, since a spy counts only the signals emitted while it exists.
    QSignalSpy developerNotified(&DeveloperSettings::instance(), &DeveloperSettings::changed);

    // Qt takes the numeric locale from the environment; libmpv needs "C".
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);

    // Qt wants the graphics API chosen before the window is constructed. The software renderer
    // needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1280, 720);
    const StartupSequence sequence = buildStartupSequence(defaultStartupHooks(window.get()));
    // Steps whose default hook is empty are missing from the names, such as the media engine and
    // security, so eleven are left.
    EXPECT_EQ(sequence.stepNames(),
              (QStringList{"toolkit binding", "sqlite", "toolkit error hook", "unhandled error hook",
                           "image cache limits", "device profile", "developer settings", "iptv performance",
                           "adult access", "playlist expiry",
                           "root"}));
    runToEnd(sequence);

    // With a null pointer setlocale only reports the current locale. It was "C.UTF-8" before the
    // run, so the start itself must have set "C".
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(ImageMemoryCache::instance().maximumSize(), 260);
    // This is 96 * 1024 * 1024 bytes.
    EXPECT_EQ(ImageMemoryCache::instance().maximumSizeBytes(), 100663296);
    EXPECT_EQ(DeviceProfile::instance().setting(), DeviceProfile::Setting::Tv);
    EXPECT_EQ(developerNotified.count(), 1);
    EXPECT_TRUE(AdultAccessContext::instance().initialised());
    EXPECT_TRUE(IptvPerformanceSettings::instance().initialized());
    EXPECT_TRUE(ErrorHooks::toolkitErrorHookInstalled());
    EXPECT_TRUE(ErrorHooks::unhandledErrorHookInstalled());
    ASSERT_NE(AppRoot::instance(), nullptr);
    EXPECT_NE(AppRoot::instance()->rootItem(), nullptr);
    EXPECT_EQ(AppRoot::instance()->rootItem()->parentItem(), window->contentItem());

    window.reset(); // the root goes with its window
    EXPECT_EQ(AppRoot::instance(), nullptr);
    // The error hooks apply to the whole process and would otherwise stay installed for the tests
    // that run after this one.
    ErrorHooks::uninstallForTesting();
    // The device profile also outlives the test, so its Tv setting is replaced. Waiting for it
    // here finishes the change while the scoped preferences still exist.
    QCoro::waitFor(DeviceProfile::instance().setSetting(DeviceProfile::Setting::Auto));
}

} // namespace
} // namespace tesk

#include "startup_sequence_test.moc"
#include "support/qt_printing.h"
