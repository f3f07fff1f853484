// The shell's sections come from the stored playlists and the cached preview of the
// active one, through the shell's own probe sources (no fake probe here).
#include "app/app_shell.h"
#include "core/cache/playlist/playlist_cache.h"
#include "core/navigation/shell_seams.h"
#include "core/platform/secure_store.h"
#include "core/ui/application_exit.h"
#include "core/ui/snack_bar_host.h"
#include "features/playlists/data/local_playlist_repository.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// Stands in for a loader that has finished: success, no message, a playlist configured and no
// change pending. The shell then has nothing to wait for on this side, and what it lists depends
// on the stored playlist and preview alone.
class NoLoader : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return State::success; }
    std::optional<QString> message() const override { return std::nullopt; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return false; }
};

QStringList sectionIds(const AppShell &shell)
{
    QStringList ids;
    for (const AppSection &section : shell.sections()->sections())
        ids << section.id;
    return ids;
}

TEST(AppShellSections, ARadioOnlyListShowsNoLiveMoviesOrSeriesSection)
{
    testing::ScopedPreferences prefs;
    InMemorySecureStore secureStore;
    // The store receives a pointer to a local object, so the test has to set it back to null
    // before this frame ends.
    SecureStore::setInstance(&secureStore);
    ApplicationExit::setHandlerForTesting([] {});
    // A copy, taken before the lambdas below go in. They refer to locals of this test, so the old
    // services must be back in place before those locals are gone.
    const AppShell::Services saved = AppShell::services();
    NoLoader loader(nullptr);
    SnackBarHost snackBars;
    AppShell::services().findLoader = [&loader](QObject *) { return &loader; };
    AppShell::services().findSnackBars = [&snackBars] { return &snackBars; };
    AppShell::services().findLanguage = [] { return nullptr; };
    ShellSeams::services() = {};

    PlaylistSource radioList;
    radioList.id = QStringLiteral("radio1");
    radioList.name = QStringLiteral("Solo radio");
    radioList.source = QStringLiteral("http://radio.example.com/list.m3u");
    radioList.isDefault = true;
    // The playlist and its preview are saved before the shell is built, so that its probe finds
    // both. The shared id `radio1` ties the preview to the list.
    ASSERT_TRUE(testing::waitFor(LocalPlaylistRepository().save({radioList})));
    ContentLibrary preview;
    ContentGroup stations;
    stations.id = stations.title = QStringLiteral("Música");
    stations.items << std::make_shared<ChannelItem>() << std::make_shared<ChannelItem>();
    // Only index 3, radio, gets a group. Channels, movies and series stay empty, which is why
    // their sections are expected to go.
    preview.list(3) << stations; // channels, movies, series, radio, games
    testing::waitFor(PlaylistCache().saveLightweight(radioList.id, preview, QString(), std::nullopt));

    {
        // The inner scope destroys the shell while the services and the objects they point to
        // still exist.
        AppShell shell;
        // The prototype lists every section until the probe answers.
        ASSERT_TRUE(QTest::qWaitFor([&shell] { return !sectionIds(shell).contains(QStringLiteral("movies")); }, 5000))
                << sectionIds(shell).join(u',').toStdString();
        const QStringList ids = sectionIds(shell);
        EXPECT_TRUE(ids.contains(QStringLiteral("radio"))) << ids.join(u',').toStdString();
        for (const char *absent : {"live_tv", "movies", "series"})
            EXPECT_FALSE(ids.contains(QString::fromLatin1(absent))) << absent;
    }

    ShellSeams::services() = {};
    AppShell::services() = saved;
    ApplicationExit::setHandlerForTesting({});
    SecureStore::setInstance(nullptr);
}

} // namespace
} // namespace tesk
