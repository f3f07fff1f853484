// The shell driven by key scripts, headless: the real shell, navigation controller and
// key root over a fake loader and probe, with the real playlist index fed a small list.
#include "shell/app/app_shell.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/shell_seams.h"
#include "platform/async/clock.h"
#include "platform/i18n/app_strings.h"
#include "platform/storage/secure_store.h"
#include "platform/notices/user_notices.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/snack_bar_host.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/log_capture.h"
#include "support/qt_printing.h"
#include "support/scoped_language.h"
#include "support/wait.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

const QString kPlaylist = QStringLiteral(
    "#EXTM3U\n"
    "#EXTINF:-1 group-title=\"Noticias 24\",Canal Uno\nhttp://tv.example.com/live/1.ts\n"
    "#EXTINF:-1 group-title=\"Deportes HD\",Canal Dos\nhttp://tv.example.com/live/2.ts\n"
    "#EXTINF:-1 group-title=\"Acción\",Película Uno (2020)\nhttp://tv.example.com/movie/u/p/10.mp4\n"
    "#EXTINF:-1 group-title=\"Comedia\",Película Dos (2021)\nhttp://tv.example.com/movie/u/p/11.mp4\n"
    "#EXTINF:-1 group-title=\"Drama\",Película Tres (2019)\nhttp://tv.example.com/movie/u/p/12.mkv\n");

class FakeLoader : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return current; }
    std::optional<QString> message() const override { return text; }
    bool noPlaylistConfigured() const override { return noPlaylist; }
    bool changeDetected() const override { return false; }
    void set(State s, std::optional<QString> m = std::nullopt)
    {
        current = s;
        text = std::move(m);
        emit changed();
    }
    State current = State::success;
    std::optional<QString> text;
    bool noPlaylist = false;
};

// One enabled default playlist never loaded: every kind is assumed, ten sections. A
// slow answer waits one virtual second and finds no playlist (the single-home list).
class FakeProbeSources : public SectionProbeSources {
public:
    static inline bool nextIsSlowAndEmpty = false;
    QCoro::Task<PlaylistSourceList> loadPlaylists() override
    {
        if (nextIsSlowAndEmpty) {
            nextIsSlowAndEmpty = false;
            co_await Clock::instance().sleepMs(1000);
            co_return PlaylistSourceList{};
        }
        PlaylistSource source;
        source.id = QStringLiteral("p1");
        source.name = QStringLiteral("Mi lista");
        source.isDefault = true;
        co_return PlaylistSourceList{source};
    }
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString) override { co_return std::nullopt; }
};

class AppShellKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setInstance(&clock);
        ApplicationExit::setHandlerForTesting([this] { ++exits; });
        SecureStore::setInstance(&secureStore); // the shell's start reads the accounts
        savedServices = AppShell::services();
        loader = new FakeLoader(nullptr);
        AppShell::services().findLoader = [this](QObject *) { return loader; };
        AppShell::services().probeSources = [] { return std::make_shared<FakeProbeSources>(); };
        AppShell::services().findSnackBars = [this] { return &snackBars; };
        AppShell::services().findLanguage = [] { return nullptr; };
        auto &index = LazyPlaylistIndex::instance();
        if (index.currentHash() != LazyPlaylistIndex::computeSha1(kPlaylist))
            testing::waitFor(index.loadFromString(kPlaylist));
        ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
        ShellSeams::services() = {};
        shell = std::make_unique<AppShell>();
        // The first probe answers: the ten sections.
        ASSERT_TRUE(QTest::qWaitFor([this] { return shell->sections()->count() == 10; }, 5000));
        nav = shell->nav();
    }
    void TearDown() override
    {
        shell.reset();
        delete loader;
        ShellSeams::services() = {};
        AppShell::services() = savedServices;
        ApplicationExit::setHandlerForTesting({});
        Clock::setInstance(nullptr);
        SecureStore::setInstance(nullptr);
    }

    // A user presses keys on a shown screen: the list column's rows, made in a worker
    // as a section comes under the cursor, are in before the next key.
    static void rowsIn()
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !SectionListGroups::isMaking(); }, 5000));
    }
    bool press(int key)
    {
        rowsIn();
        const bool handled = shell->keys()->keyPressed(key, false);
        shell->keys()->keyReleased(key, false);
        return handled;
    }
    bool down(int key)
    {
        rowsIn();
        return shell->keys()->keyPressed(key, false);
    }
    bool repeat(int key)
    {
        rowsIn();
        return shell->keys()->keyPressed(key, true);
    }
    void keys(std::initializer_list<int> list)
    {
        for (int key : list)
            press(key);
    }
    QString groupAt(int row) const { return shell->listRows()->rows().value(row).id; }

    InMemorySecureStore secureStore;
    AppShell::Services savedServices;
    ManualClock clock;
    SnackBarHost snackBars{nullptr};
    FakeLoader *loader = nullptr;
    std::unique_ptr<AppShell> shell;
    TvNavController *nav = nullptr;
    int exits = 0;
};

TEST_F(AppShellKeysTest, StartsInTheMenuOnHomeWithTheSixMainSections)
{
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::main);
    EXPECT_EQ(nav->menuIndex(), 0);
    EXPECT_EQ(nav->openIndex(), 1);
    EXPECT_EQ(nav->mainSectionIndices(), (QList<int>{1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(nav->searchIndex(), 0);
    EXPECT_EQ(nav->profileIndex(), 6);
    EXPECT_EQ(nav->refreshIndex(), 8);
    EXPECT_EQ(nav->settingsIndex(), 9);
    EXPECT_EQ(shell->sections()->selectedId(), QStringLiteral("home"));
    // The sidebar lists the probed main sections, not the prototype's.
    ASSERT_EQ(shell->sidebarMain()->rowCount(), 6);
    EXPECT_EQ(shell->sidebarMain()->index(5).data(TvNavSidebarModel::SectionIndexRole).toInt(), 7);
    EXPECT_EQ(shell->refreshRow().value(QStringLiteral("sectionIndex")).toInt(), 8);
}

// A service without a screen of its own (a watch history that had to start afresh)
// posts its notice at start-up, long before the shell: the shell shows it once on its
// snack bar, in the user's language; a later notice shows at once.
TEST_F(AppShellKeysTest, NoticesOfServicesShowOnceOnTheSnackBarInTheUsersLanguage)
{
    shell.reset();
    UserNotices::resetForTesting();
    const testing::ScopedLanguage french(QStringLiteral("fr"));
    UserNotices::post([] {
        return AppStrings::tr(QStringLiteral("No se pudo leer tu historial de reproducción; se ha empezado uno nuevo."));
    });
    shell = std::make_unique<AppShell>();
    EXPECT_TRUE(snackBars.isVisible());
    EXPECT_EQ(snackBars.text(),
              QStringLiteral("Votre historique de lecture n'a pas pu être lu ; un nouvel historique a été commencé."));

    snackBars.clearSnackBars();
    shell = std::make_unique<AppShell>();
    EXPECT_FALSE(snackBars.isVisible()) << "a notice is shown once";

    UserNotices::post([] { return QStringLiteral("later"); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return snackBars.isVisible(); }, 5000));
    EXPECT_EQ(snackBars.text(), QStringLiteral("later"));
    UserNotices::resetForTesting();
}

TEST_F(AppShellKeysTest, DownDownRightOpensMoviesListThenBodyAndBack)
{
    QSignalSpy changes(nav, &TvNavController::changed);
    keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right});
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_EQ(nav->openIndex(), 3);
    EXPECT_EQ(nav->listIndex(), 0);
    EXPECT_EQ(shell->sections()->selectedId(), QStringLiteral("movies"));
    EXPECT_EQ(groupAt(0), QStringLiteral("Últimas subidas"));
    EXPECT_EQ(groupAt(1), QStringLiteral("Historial"));
    EXPECT_TRUE(shell->showList());

    keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down});
    EXPECT_EQ(nav->listIndex(), 3);
    EXPECT_EQ(shell->groupId(), groupAt(3));
    press(Qt::Key_Right);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    EXPECT_FALSE(nav->chromeVisible());
    EXPECT_FALSE(nav->showChromePanels());
    EXPECT_FALSE(shell->showList());
    press(Qt::Key_Left);
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_TRUE(nav->chromeVisible());
    EXPECT_TRUE(shell->showList());
    EXPECT_EQ(nav->listIndex(), 3);
}

// A held Down in the list column moves the row about 30 times a second: only the row's
// notification goes out, the section's and the sidebar's stay quiet until they change.
TEST_F(AppShellKeysTest, HeldDownInTheListColumnAnnouncesOnlyTheRow)
{
    keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right});
    ASSERT_EQ(nav->layer(), TvNavLayer::list);
    QSignalSpy content(shell.get(), &AppShell::contentChanged);
    QSignalSpy row(shell.get(), &AppShell::rowChanged);
    QSignalSpy sidebar(shell.get(), &AppShell::sidebarChanged);
    EXPECT_TRUE(down(Qt::Key_Down));
    EXPECT_TRUE(repeat(Qt::Key_Down));
    EXPECT_TRUE(repeat(Qt::Key_Down));
    EXPECT_EQ(row.count(), 3);
    EXPECT_EQ(shell->listCursor(), 3);
    EXPECT_EQ(shell->groupId(), groupAt(3));
    EXPECT_EQ(content.count(), 0);
    EXPECT_EQ(sidebar.count(), 0);

    press(Qt::Key_Right); // the body: the list column goes, the row stays
    EXPECT_EQ(content.count(), 1);
    EXPECT_FALSE(shell->showList());
    EXPECT_EQ(row.count(), 3);
    press(Qt::Key_Left);
    EXPECT_EQ(content.count(), 2);
    EXPECT_TRUE(shell->showList());
}

TEST_F(AppShellKeysTest, BackTwiceInTheMenuExitsWithinTwoSecondsInclusive)
{
    keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Right});
    press(Qt::Key_Escape);
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    EXPECT_EQ(nav->menuSlot(), TvMenuSlot::main);
    EXPECT_EQ(nav->menuIndex(), 2);
    EXPECT_TRUE(nav->listColumnVisible());
    EXPECT_TRUE(shell->showList()) << "the open section keeps its list column";
    EXPECT_TRUE(snackBars.text().isEmpty());

    press(Qt::Key_Escape);
    EXPECT_EQ(snackBars.text(), QStringLiteral("Pulsa atrás otra vez para salir"));
    EXPECT_EQ(exits, 0);
    clock.advanceMicros(2'000'001);
    press(Qt::Key_Back);
    EXPECT_EQ(exits, 0) << "2,000,001 µs later the press is a new first press";
    clock.advanceMicros(2'000'000);
    press(Qt::Key_Back);
    EXPECT_EQ(exits, 1);
}

TEST_F(AppShellKeysTest, BackIsConsumedOnDownRepeatAndUpButActsOnDownOnly)
{
    keys({Qt::Key_Down, Qt::Key_Right});
    ASSERT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_TRUE(repeat(Qt::Key_Escape));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_TRUE(shell->keys()->keyReleased(Qt::Key_Escape, false));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_TRUE(down(Qt::Key_Escape));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

TEST_F(AppShellKeysTest, MenuCursorWalksTheSlotsAndNotifiesEvenWithoutMoving)
{
    QSignalSpy changes(nav, &TvNavController::changed);
    struct Step {
        int key;
        TvMenuSlot slot;
        int menuIndex;
    };
    const Step steps[] = {
        {Qt::Key_Up, TvMenuSlot::search, 0},     {Qt::Key_Up, TvMenuSlot::profile, 0},
        {Qt::Key_Up, TvMenuSlot::profile, 0},    {Qt::Key_Down, TvMenuSlot::search, 0},
        {Qt::Key_Down, TvMenuSlot::main, 0},     {Qt::Key_Down, TvMenuSlot::main, 1},
        {Qt::Key_Down, TvMenuSlot::main, 2},     {Qt::Key_Down, TvMenuSlot::main, 3},
        {Qt::Key_Down, TvMenuSlot::main, 4},     {Qt::Key_Down, TvMenuSlot::main, 5},
        {Qt::Key_Down, TvMenuSlot::refresh, 5},  {Qt::Key_Down, TvMenuSlot::settings, 5},
        {Qt::Key_Down, TvMenuSlot::settings, 5},
    };
    int n = 0;
    for (const Step &step : steps) {
        EXPECT_TRUE(press(step.key));
        ++n;
        EXPECT_EQ(nav->menuSlot(), step.slot) << "step " << n;
        EXPECT_EQ(nav->menuIndex(), step.menuIndex) << "step " << n;
        EXPECT_EQ(changes.count(), n) << "every move notifies";
    }
    // The preview follows the cursor: settings under the cursor shows its placeholder.
    EXPECT_EQ(shell->shownId(), QStringLiteral("settings"));
    EXPECT_EQ(shell->hint(), QStringLiteral("Vista previa · → entrar"));
}

TEST_F(AppShellKeysTest, LiveTvOpensOnAllChannelsOrOnFavouritesHoldingALoadedChannel)
{
    testing::LogCapture::clear();
    keys({Qt::Key_Down, Qt::Key_Right});
    EXPECT_EQ(nav->openIndex(), 2);
    EXPECT_EQ(nav->listIndex(), 1);
    EXPECT_EQ(groupAt(1), QStringLiteral("Todos los canales"));
    const QStringList perf = testing::LogCapture::perfTexts();
    EXPECT_TRUE(perf.contains(QStringLiteral("NAV enterContent capa=menu foco=2 abierta=1 tipo=liveTv filas=4")))
            << perf.join('\n').toStdString();
    EXPECT_TRUE(perf.contains(QStringLiteral(
            "NAV entrar sec=liveTv filas=4 elegido=1 nombre=\"Todos los canales\" favVacio=true")))
            << perf.join('\n').toStdString();

    // The user's list holds a channel of the loaded live section.
    testing::waitFor(LazyPlaylistIndex::instance().loadSection(ContentSection::live));
    ShellSeams::services().myListEmpty = [] { return false; };
    ShellSeams::services().myListAddresses = [] { return QSet<QString>{QStringLiteral("http://tv.example.com/live/2.ts")}; };
    press(Qt::Key_Left);
    keys({Qt::Key_Up, Qt::Key_Right}); // home, then a fresh entry into live TV
    ASSERT_EQ(nav->openIndex(), 1);
    keys({Qt::Key_Escape, Qt::Key_Down, Qt::Key_Right});
    EXPECT_EQ(nav->openIndex(), 2);
    EXPECT_EQ(nav->listIndex(), 0);
    EXPECT_EQ(groupAt(0), QStringLiteral("Favoritos"));
}

// A list whose every channel has a group of its own: the list column's rows are made in
// a worker, the column shows no rows meanwhile (as while the index loads), and they come
// with the announcement that they are ready, equal to rows made at once.
TEST_F(AppShellKeysTest, TheRowsOfAListOfManyGroupsComeFromAWorker)
{
    constexpr int kGroups = 3000;
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < kGroups; ++i) {
        // Names without digits, which could read as years or channel numbers.
        const QString name = QStringLiteral("Zona ") + QChar(u'a' + i / 676) + QChar(u'a' + i / 26 % 26)
                             + QChar(u'a' + i % 26);
        body += QStringLiteral("#EXTINF:-1 group-title=\"%1\",Canal %1\nhttp://tv.example.com/live/%2.ts\n")
                        .arg(name)
                        .arg(i);
    }
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    ShellSeams::plugIndexRows(); // as the application plugs it in
    rowsIn();
    QSignalSpy ready(&SectionListGroups::notifier(), &SectionRowsNotifier::rowsReady);

    ASSERT_TRUE(shell->keys()->keyPressed(Qt::Key_Down, false)); // live TV under the cursor
    EXPECT_EQ(shell->shownId(), QStringLiteral("live_tv"));
    EXPECT_TRUE(shell->listRows()->rows().isEmpty()) << "not made on the UI thread";
    ASSERT_TRUE(QTest::qWaitFor([&ready] { return ready.count() > 0; }, 5000));

    const ListColumnRows shown = shell->listRows()->rows();
    EXPECT_EQ(shown, SectionListGroups::computeRows(ContentType::liveTv, index, QStringLiteral("es")));
    ASSERT_EQ(shown.size(), kGroups + 2);
    EXPECT_EQ(shown[0].displayName, QStringLiteral("Favoritos"));
    EXPECT_EQ(shown[1].displayName, QStringLiteral("Todos los canales"));
    ASSERT_TRUE(shell->keys()->keyPressed(Qt::Key_Right, false));
    EXPECT_TRUE(shell->showList());
    EXPECT_EQ(nav->listIndex(), 1) << "all channels while the favourites are empty";
    testing::waitFor(index.loadFromString(kPlaylist)); // the other tests' list
}

// Live TV entered before its rows are made: once they come, the cursor is where entering
// would have put it with the rows there (all channels while the favourites are empty),
// not on the empty favourites row it was given meanwhile.
TEST_F(AppShellKeysTest, ASectionEnteredBeforeItsRowsTakesTheirInitialRowWhenTheyCome)
{
    rowsIn();
    auto go = std::make_shared<QSemaphore>();
    ShellSeams::services().groupsForContentType = [go](ContentType kind) -> std::optional<WorkerJob<OrderedTitles>> {
        if (kind != ContentType::liveTv)
            return std::nullopt;
        return [go] {
            go->acquire(); // held until the section is entered
            return OrderedTitles({QStringLiteral("Noticias ᴴᴰ"), QStringLiteral("Deportes")});
        };
    };
    ShellSeams::bumpRevision();

    ASSERT_TRUE(shell->keys()->keyPressed(Qt::Key_Down, false)); // live TV under the cursor
    ASSERT_EQ(shell->shownId(), QStringLiteral("live_tv"));
    ASSERT_TRUE(shell->keys()->keyPressed(Qt::Key_Right, false)); // entered, no rows yet
    EXPECT_TRUE(shell->listRows()->rows().isEmpty());
    EXPECT_EQ(nav->listIndex(), 0);

    go->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shell->listRows()->rows().isEmpty(); }, 5000));
    ASSERT_EQ(shell->listRows()->rows().size(), 4);
    EXPECT_EQ(nav->listIndex(), 1);
    EXPECT_EQ(shell->groupId(), QStringLiteral("Todos los canales"));

    // A cursor the user moved stays where it is when the rows are made again.
    ASSERT_TRUE(press(Qt::Key_Down));
    ASSERT_EQ(nav->listIndex(), 2);
    go->release();
    ShellSeams::bumpRevision();
    rowsIn();
    EXPECT_EQ(nav->listIndex(), 2);
    ShellSeams::services().groupsForContentType = {};
    ShellSeams::bumpRevision();
}

TEST_F(AppShellKeysTest, HeldOkAndRightOpenOnceAndHeldDownStopsAtTheLastRow)
{
    press(Qt::Key_Down);
    QSignalSpy entered(shell->sections(), &AppShellController::changed);
    EXPECT_TRUE(down(Qt::Key_Return));
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_FALSE(repeat(Qt::Key_Return)) << "a repeated OK travels on";
    EXPECT_EQ(nav->layer(), TvNavLayer::list) << "and does not enter the body";

    press(Qt::Key_Left);
    EXPECT_TRUE(down(Qt::Key_Right));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(repeat(Qt::Key_Right)) << "a repeated Right is consumed";
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
    EXPECT_EQ(entered.count(), 1) << "live TV was already open";

    const int rows = int(shell->listRows()->rows().size());
    ASSERT_EQ(rows, 4);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(repeat(Qt::Key_Down));
    EXPECT_EQ(nav->listIndex(), rows - 1);
    QSignalSpy changes(nav, &TvNavController::changed);
    EXPECT_TRUE(repeat(Qt::Key_Down));
    EXPECT_EQ(nav->listIndex(), rows - 1) << "rows never wrap";
    EXPECT_EQ(changes.count(), 0) << "an unchanged row is not set again";
}

TEST_F(AppShellKeysTest, BodiesOfHomeAndFriendsGetNoRootKeysButThePlaceholderLeavesToTheMenu)
{
    press(Qt::Key_Right); // home opens straight into its body
    ASSERT_EQ(nav->layer(), TvNavLayer::body);
    ASSERT_EQ(nav->openType(), ContentType::home);
    for (int key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return})
        EXPECT_FALSE(shell->keys()->keyPressed(key, false)) << KeyInput::keyName(key).toStdString();
    EXPECT_EQ(shell->hint(), QStringLiteral("Contenido · ← menú"));
    EXPECT_TRUE(shell->placeholderKeyPressed(Qt::Key_Left, false));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

TEST_F(AppShellKeysTest, LateProbeAnswerDoesNotOverwriteANewerReload)
{
    FakeProbeSources::nextIsSlowAndEmpty = true;
    auto older = shell->reloadSections(); // waits one virtual second, then finds nothing
    testing::waitFor(shell->reloadSections());
    ASSERT_EQ(shell->sections()->count(), 10);
    clock.advance(1000);
    testing::waitFor(std::move(older));
    EXPECT_EQ(shell->sections()->count(), 10) << "the older probe's single-home answer was dropped";
}

TEST_F(AppShellKeysTest, AReloadThatFindsTheSameSectionsNotifiesNobody)
{
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Right); // a list column open: the state a reload must keep
    QSignalSpy navChanges(nav, &TvNavController::changed);
    QSignalSpy sectionChanges(shell->sections(), &AppShellController::changed);
    testing::waitFor(shell->reloadSections());
    EXPECT_EQ(navChanges.count(), 0);
    EXPECT_EQ(sectionChanges.count(), 0);
    EXPECT_EQ(nav->layer(), TvNavLayer::list);
}

TEST_F(AppShellKeysTest, UnderTheWelcomeViewTheArrowsDoNotReachTheRoot)
{
    loader->noPlaylist = true;
    loader->set(ShellPlaylistLoader::State::success);
    ASSERT_EQ(shell->mode(), AppShell::Mode::Welcome);
    const int menuIndex = nav->menuIndex();
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
        EXPECT_FALSE(shell->rootKeyPressed(key, false)) << KeyInput::keyName(key).toStdString();
        shell->rootKeyReleased(key, false);
    }
    EXPECT_EQ(nav->layer(), TvNavLayer::menu) << "Right opened a hidden section";
    EXPECT_EQ(nav->menuIndex(), menuIndex) << "the arrows moved a hidden menu";
    EXPECT_TRUE(shell->rootKeyPressed(Qt::Key_Escape, false));
    shell->rootKeyReleased(Qt::Key_Escape, false);
    EXPECT_EQ(exits, 0) << "one Back only asks to press it again";
}

// The last list went while the playlist manager was open over the shell: Back at the
// root closes the manager onto the welcome view, and Return alone leaves it again, once
// for a held key.
TEST_F(AppShellKeysTest, TheWelcomeViewReachedAfterTheManagerIsLeftWithReturnAlone)
{
    bool managerOpen = true;
    int managersOpened = 0;
    ShellSeams::services().canPopPage = [&managerOpen] { return managerOpen; };
    ShellSeams::services().popPage = [&managerOpen] { managerOpen = false; };
    ShellSeams::services().openPlaylistManager = [&] {
        managerOpen = true;
        ++managersOpened;
    };
    loader->noPlaylist = true;
    loader->set(ShellPlaylistLoader::State::error, QStringLiteral("No source configured"));
    ASSERT_EQ(shell->mode(), AppShell::Mode::Welcome);
    EXPECT_TRUE(shell->rootKeyPressed(Qt::Key_Escape, false));
    shell->rootKeyReleased(Qt::Key_Escape, false);
    ASSERT_FALSE(managerOpen);

    EXPECT_TRUE(shell->rootKeyPressed(Qt::Key_Return, false));
    EXPECT_TRUE(shell->rootKeyPressed(Qt::Key_Return, true));
    shell->rootKeyReleased(Qt::Key_Return, false);
    EXPECT_EQ(managersOpened, 1);
    EXPECT_TRUE(managerOpen);
    EXPECT_EQ(exits, 0);
}

} // namespace
} // namespace tesk
