// The shell's sections come from the stored playlists and the cached preview of the
// active one, through the shell's own probe sources (no fake probe here).
#include "shell/app/app_shell.h"
#include "playlist/cache/playlist_cache.h"
#include "shell/navigation/shell_seams.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/snack_bar_host.h"
#include "playlist/index/lazy_playlist_index.h"
#include "content/playlists/local_playlist_repository.h"
#include "support/log_capture.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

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

void expectRadioOnly(const QStringList &ids)
{
    EXPECT_TRUE(ids.contains(QStringLiteral("radio"))) << ids.join(u',').toStdString();
    for (const char *absent : {"live_tv", "movies", "series"})
        EXPECT_FALSE(ids.contains(QString::fromLatin1(absent))) << absent;
}

// The shell's services of this test, and one stored default list, "radio1".
class AppShellSections : public ::testing::Test {
protected:
    void SetUp() override
    {
        SecureStore::setInstance(&secureStore);
        ApplicationExit::setHandlerForTesting([] {});
        AppShell::services().findLoader = [this](QObject *) { return &loader; };
        AppShell::services().findSnackBars = [this] { return &snackBars; };
        AppShell::services().findLanguage = [] { return nullptr; };
        ShellSeams::services() = {};
        // What tests before in the same program left in the index is not this list.
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        radioList.id = QStringLiteral("radio1");
        radioList.name = QStringLiteral("Solo radio");
        radioList.source = QStringLiteral("http://radio.example.com/list.m3u");
        radioList.isDefault = true;
        ASSERT_TRUE(testing::waitFor(LocalPlaylistRepository().save({radioList})));
    }
    void TearDown() override
    {
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        ShellSeams::services() = {};
        AppShell::services() = saved;
        ApplicationExit::setHandlerForTesting({});
        SecureStore::setInstance(nullptr);
    }

    testing::ScopedPreferences prefs;
    InMemorySecureStore secureStore;
    const AppShell::Services saved = AppShell::services();
    NoLoader loader{nullptr};
    SnackBarHost snackBars;
    PlaylistSource radioList;
};

TEST_F(AppShellSections, ARadioOnlyListShowsNoLiveMoviesOrSeriesSection)
{
    ContentLibrary preview;
    ContentGroup stations;
    stations.id = stations.title = QStringLiteral("Música");
    stations.items << std::make_shared<ChannelItem>() << std::make_shared<ChannelItem>();
    preview.list(3) << stations; // channels, movies, series, radio, games
    testing::waitFor(PlaylistCache().saveLightweight(radioList.id, preview, QString(), std::nullopt));

    {
        AppShell shell;
        // The prototype lists every section until the probe answers.
        ASSERT_TRUE(QTest::qWaitFor([&shell] { return !sectionIds(shell).contains(QStringLiteral("movies")); }, 5000))
                << sectionIds(shell).join(u',').toStdString();
        expectRadioOnly(sectionIds(shell));
    }
}

// A list never loaded before has no preview: the shell offers every section, then
// follows the list into the index as its load ends, with a new "sections shown" line.
TEST_F(AppShellSections, TheSectionsFollowTheListIntoTheIndexWhenItHasNoPreview)
{
    AppShell shell;
    const auto shownLines = [] { return testing::LogCapture::linesContaining(QStringLiteral("[Shell] sections shown:")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownLines().isEmpty(); }, 5000));
    EXPECT_TRUE(sectionIds(shell).contains(QStringLiteral("movies"))) << "no preview: every section";
    const qsizetype before = shownLines().size();

    QString stations = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 4; ++i)
        stations += QStringLiteral("#EXTINF:-1 group-title=\"RADIO Pop\",Emisora %1\nhttp://radio.example.com/%1\n").arg(i);
    testing::waitFor(LazyPlaylistIndex::instance().loadFromString(stations));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sectionIds(shell).contains(QStringLiteral("movies")); }, 5000))
            << sectionIds(shell).join(u',').toStdString();
    expectRadioOnly(sectionIds(shell));
    ASSERT_EQ(shownLines().size(), before + 1);
    EXPECT_FALSE(shownLines().last().contains(QStringLiteral("movies"))) << shownLines().last().toStdString();
}

// Settings open while a list is added: the reload finds films too, a section before
// settings. Back from the settings body lands on settings, not on the section that
// now stands where settings stood (the refresh panel).
TEST_F(AppShellSections, BackAfterASectionAppearedLandsOnTheSectionLeft)
{
    const auto savePreview = [this](bool withFilms) {
        ContentLibrary preview;
        ContentGroup group;
        group.id = group.title = QStringLiteral("Noticias");
        group.items << std::make_shared<ChannelItem>();
        preview.list(0) << group; // channels, movies, series, radio, games
        if (withFilms) {
            ContentGroup films;
            films.id = films.title = QStringLiteral("Acción");
            films.items << std::make_shared<MovieItem>();
            preview.list(1) << films;
        }
        testing::waitFor(PlaylistCache().saveLightweight(radioList.id, preview, QString(), std::nullopt));
    };
    savePreview(false);
    AppShell shell;
    ASSERT_TRUE(QTest::qWaitFor([&shell] { return !sectionIds(shell).contains(QStringLiteral("movies")); }, 5000));
    TvNavController *nav = shell.nav();
    const auto press = [&shell](int key) {
        shell.keys()->keyPressed(key, false);
        shell.keys()->keyReleased(key, false);
    };
    // From home in the menu: live TV, weather, refresh, settings; then into its body.
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right})
        press(key);
    ASSERT_EQ(shell.shownId(), QStringLiteral("settings"));
    ASSERT_EQ(nav->layer(), TvNavLayer::body);

    savePreview(true);
    testing::waitFor(shell.reloadSections());
    ASSERT_TRUE(sectionIds(shell).contains(QStringLiteral("movies"))) << sectionIds(shell).join(u',').toStdString();
    EXPECT_EQ(shell.shownId(), QStringLiteral("settings")) << "the body shown under the page";
    EXPECT_EQ(shell.sections()->selectedId(), QStringLiteral("settings"));

    press(Qt::Key_Escape);
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::settings);
    EXPECT_EQ(shell.shownId(), QStringLiteral("settings"));
}

} // namespace
} // namespace tesk
