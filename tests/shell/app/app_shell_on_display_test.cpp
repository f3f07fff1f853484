// The real root at 1280 × 720 on a real display (Xvfb) with a fake loader and probe and
// the real index: keys typed on the window, pixels read from grabWindow().
#include "shell/app/app_shell.h"
#include "shell/app/app_root.h"
#include "shell/app/terms_service.h"
#include "shell/device/device_profile.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "shell/navigation/shell_seams.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "shell/section_body_panel.h"
#include "shell/ui/page_host.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/needs_display.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace tesk {
namespace {

// 60 live groups, one channel each.
QString sixtyGroups()
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 60; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Grupo %1\",Canal %1\nhttp://tv.example.com/live/%1.ts\n")
                        .arg(i, 2, 10, QLatin1Char('0'));
    return body;
}

class DisplayLoader : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return current; }
    std::optional<QString> message() const override { return text; }
    bool noPlaylistConfigured() const override { return noPlaylist; }
    bool changeDetected() const override { return false; }
    void set(State s, std::optional<QString> m = std::nullopt, bool none = false)
    {
        current = s;
        text = std::move(m);
        noPlaylist = none;
        emit changed();
    }
    State current = State::success;
    std::optional<QString> text;
    bool noPlaylist = false;
};

class EveryKindProbe : public SectionProbeSources {
public:
    QCoro::Task<PlaylistSourceList> loadPlaylists() override
    {
        PlaylistSource source;
        source.id = QStringLiteral("p1");
        source.isDefault = true;
        co_return PlaylistSourceList{source};
    }
    QCoro::Task<std::optional<ContentLibrary>> previewLibrary(QString) override { co_return std::nullopt; }
};

// A full-screen page over the shell that Back closes (the playlist manager's part here).
class PageAbove : public PageController {
public:
    using PageController::PageController;
    QUrl view() const override { return QUrl::fromLocalFile(QStringLiteral(TESK_TEST_FIXTURES "/pages/TestPage.qml")); }
    bool handleKey(const KeyInput &input) override
    {
        if (input.isDown() && input.action == KeyInput::Action::Back)
            emit closeRequested();
        return true;
    }
};

bool near(QRgb pixel, int r, int g, int b, int tolerance = 3)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance
           && std::abs(qBlue(pixel) - b) <= tolerance;
}

class ShellOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        // The shell reads the accounts and playlists from the secure store at its start;
        // an in-memory store answers before this test's preferences go away.
        SecureStore::setInstance(&secureStore);
        saved = AppShell::services();
        AppShell::services().findLoader = [this](QObject *) { return &loader; };
        AppShell::services().probeSources = [] { return std::make_shared<EveryKindProbe>(); };
        ApplicationExit::setHandlerForTesting([] {});
        prefs->setInt(TermsService::kAcceptedVersionKey, 1);
        auto &index = LazyPlaylistIndex::instance();
        const QString body = sixtyGroups();
        if (index.currentHash() != LazyPlaylistIndex::computeSha1(body))
            testing::waitFor(index.loadFromString(body));
    }
    void TearDown() override
    {
        window.reset();
        ShellSeams::services() = {};
        AppShell::services() = saved;
        ApplicationExit::setHandlerForTesting({});
        SecureStore::setInstance(nullptr);
    }

    void showRoot(const char *deviceMode)
    {
        prefs->setString(DeviceProfile::kPreferenceKey, QString::fromLatin1(deviceMode));
        testing::waitFor(DeviceProfile::instance().init());
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        root = new AppRoot(window.get());
        ASSERT_TRUE(root->show(window.get()));
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return shell() && shell()->sections()->count() == 10; }, 20000));
        // The profile greeting comes up 900 ms after the shell starts and goes 2,100 ms
        // later, on the clock's time: run it through, then let it fade out.
        auto *splash = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("welcomeSplash"));
        ASSERT_NE(splash, nullptr);
        clock->advance(900);
        ASSERT_TRUE(QTest::qWaitFor([splash] { return splash->opacity() == 1; }, 20000));
        clock->advance(2100);
        ASSERT_TRUE(QTest::qWaitFor([splash] { return !splash->isVisible(); }, 20000));
        settle();
    }
    AppShell *shell() const
    {
        auto *item = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("appShell"));
        return item ? item->property("screen").value<AppShell *>() : nullptr;
    }
    void key(int k)
    {
        QTest::keyClick(window.get(), Qt::Key(k));
        settle();
    }
    // Waits until the picture holds still: the same in three frames drawn one after
    // another (within `area`, the whole window by default), so every animation a
    // change started has ended. Frames are drawn on demand: an animation moves the
    // picture between two of them, a finished scene does not.
    void settle(QRect area = QRect())
    {
        const QRect inspected = area.isNull() ? QRect(QPoint(0, 0), window->size()) : area;
        int framesDrawn = 0;
        // The count is delivered through this local receiver: a frame's notice still
        // queued when settling ends (a frame the next key's events draw) goes with it,
        // instead of reaching the counter of a call that has returned.
        QObject counter;
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, &counter, [&framesDrawn] { ++framesDrawn; },
                         Qt::QueuedConnection);
        QImage last;
        int sameInARow = 0;
        const bool still = testing::pumpUntil(
                [&] {
                    const int before = framesDrawn;
                    window->update();
                    if (!testing::pumpUntil([&] { return framesDrawn > before; }, 5000))
                        return false;
                    const QImage now = grab().copy(inspected);
                    sameInARow = now == last ? sameInARow + 1 : 0;
                    last = now;
                    return sameInARow >= 2;
                },
                10000);
        ASSERT_TRUE(still) << "the picture kept changing";
    }
    QImage grab() { return window->grabWindow(); }
    // Whether the keyboard focus lies inside the item named `name`.
    bool focusInside(const char *name) const
    {
        for (QQuickItem *item = window->activeFocusItem(); item; item = item->parentItem())
            if (item->objectName() == QLatin1String(name))
                return true;
        return false;
    }

    // The expanded width from the rule: widest English main label at 15 px bold, + 59.
    static int expectedExpandedWidth()
    {
        QFont font;
        font.setPixelSize(15);
        font.setWeight(QFont::Bold);
        const QFontMetricsF metrics(font);
        double widest = 0;
        for (const char *kind : {"home", "liveTv", "movies", "series", "radio", "weather"})
            widest = std::max(widest, metrics.horizontalAdvance(
                                              AppStrings::sectionTitle(QString::fromLatin1(kind), "en").value()));
        return int(std::ceil(widest + 59));
    }

    // The rows of column x whose pixel matches, as (first, last) runs.
    static QList<std::pair<int, int>> runs(const QImage &image, int x, const std::function<bool(QRgb)> &match)
    {
        QList<std::pair<int, int>> found;
        int start = -1;
        for (int y = 0; y <= image.height(); ++y) {
            const bool hit = y < image.height() && match(image.pixel(x, y));
            if (hit && start < 0)
                start = y;
            if (!hit && start >= 0) {
                found.append({start, y - 1});
                start = -1;
            }
        }
        return found;
    }

    // Virtual time for the shell's timers (the greeting above all), made before the
    // shell and dropped after it.
    ScopedManualClock clock;
    AppShell::Services saved;
    InMemorySecureStore secureStore;
    testing::ScopedPreferences prefs;
    DisplayLoader loader{nullptr};
    std::unique_ptr<QQuickWindow> window;
    AppRoot *root = nullptr;
};

TEST_F(ShellOnDisplay, ExpandedSidebarMarksTheCursorCollapsedMarksTheOpenSection)
{
    showRoot("tv");
    QImage image = grab();
    const int width = expectedExpandedWidth();
    // The border 1 px at the right edge: white at 6 % over black.
    EXPECT_TRUE(near(image.pixel(width - 1, 360), 15, 15, 15))
            << std::hex << image.pixel(width - 1, 360) << std::dec << " width " << width << " shell "
            << shell()->expandedWidth();
    EXPECT_TRUE(near(image.pixel(width - 2, 600), 0, 0, 0));
    // The cursor's 46 px row: a 24 px accent bar at x 4–6 on accent at 12 %.
    const auto bars = runs(image, 5, [](QRgb p) { return near(p, 0x1E, 0x88, 0xE5, 6); });
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].second - bars[0].first + 1, 24);
    const int rowY = (bars[0].first + bars[0].second) / 2;
    // The row's tint right of its label (the icon draws at x 11–31).
    EXPECT_TRUE(near(image.pixel(width - 8, rowY), 4, 16, 27)) << std::hex << image.pixel(width - 8, rowY);
    EXPECT_TRUE(near(image.pixel(3, rowY), 4, 16, 27));
    EXPECT_FALSE(near(image.pixel(7, rowY), 0x1E, 0x88, 0xE5, 6)) << "the bar is 3 px wide";
    const auto background = runs(image, 2, [](QRgb p) { return near(p, 4, 16, 27); });
    ASSERT_FALSE(background.isEmpty());
    EXPECT_EQ(background[0].second - background[0].first + 1, 46);

    // Down, Right: live TV's list column; the sidebar collapses to 52 px.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    ASSERT_EQ(shell()->nav()->layer(), TvNavLayer::list);
    image = grab();
    EXPECT_TRUE(near(image.pixel(51, 360), 15, 15, 15)) << std::hex << image.pixel(51, 360);
    // The list column from x 52 to 271, its right border the accent at 25 %.
    EXPECT_TRUE(near(image.pixel(271, 400), 8, 34, 57)) << std::hex << image.pixel(271, 400);
    EXPECT_TRUE(near(image.pixel(52, 700), 0, 0, 0));
}

TEST_F(ShellOnDisplay, TheSidebarShowsTheCursorRowAfterGrowingWhileItScrolls)
{
    showRoot("tv");
    // A short root: the six main rows scroll in the sidebar, and the cursor's third
    // move scrolls them.
    QQuickItem *top = root->rootItem();
    top->setHeight(330);
    settle();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    auto *list = top->findChild<QQuickItem *>(QStringLiteral("sidebarMain"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->property("contentY").toDouble(), 0);
    // The next move starts a scroll, and the root grows to the whole window before it
    // has run: the rows fit now, and the cursor's row is drawn where it lies.
    QTest::keyClick(window.get(), Qt::Key_Down);
    ASSERT_EQ(shell()->nav()->menuIndex(), 4);
    top->setHeight(720);
    settle();
    const QImage image = grab();
    const auto bars = runs(image, 5, [](QRgb p) { return near(p, 0x1E, 0x88, 0xE5, 6); });
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].second - bars[0].first + 1, 24);
    // Row 4 of 46 px rows: its 24 px bar centred 4 × 46 + 23 px below the list's top.
    const double rowMiddle = list->mapToScene(QPointF(0, 0)).y() + 4 * 46 + 23;
    EXPECT_NEAR((bars[0].first + bars[0].second + 1) / 2.0, rowMiddle, 1)
            << "contentY " << list->property("contentY").toDouble();
}

TEST_F(ShellOnDisplay, TheFocusedRowOfALongListStaysMidViewport)
{
    showRoot("tv");
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    ASSERT_EQ(shell()->listRows()->rows().size(), 62);
    while (shell()->nav()->listIndex() < 30)
        QTest::keyClick(window.get(), Qt::Key_Down);
    settle();
    auto *rows = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("listRows"));
    ASSERT_NE(rows, nullptr);
    const QPointF top = rows->mapToScene(QPointF(0, 0));
    const double middle = top.y() + rows->height() / 2;
    // The list may still be on its way (its scroll animates after the last key): wait
    // until the cursor bar is drawn mid-viewport, then check it.
    QImage image;
    QList<std::pair<int, int>> bars;
    testing::pumpUntil([&] {
        image = grab();
        bars = runs(image, 52 + 5, [](QRgb p) { return near(p, 0x1E, 0x88, 0xE5, 6); });
        return bars.size() == 1 && std::abs((bars[0].first + bars[0].second) / 2.0 - middle) <= 21;
    });
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].second - bars[0].first + 1, 20);
    EXPECT_NEAR((bars[0].first + bars[0].second) / 2.0, middle, 21)
            << "contentY " << rows->property("contentY").toDouble() << " height " << rows->height() << " top "
            << top.y() << " cursor " << shell()->listCursor();
}

TEST_F(ShellOnDisplay, TvModeFullScreenBodyHidesTheSidebar)
{
    showRoot("tv");
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Right); // the body, full screen
    ASSERT_FALSE(shell()->nav()->showChromePanels());
    const QImage image = grab();
    for (int x : {5, 20, 51, 60, 271})
        for (int y : {100, 360, 700})
            EXPECT_TRUE(near(image.pixel(x, y), 0, 0, 0)) << x << "," << y;
}

TEST_F(ShellOnDisplay, WelcomeErrorAndLoadingViews)
{
    showRoot("tv");
    loader.set(ShellPlaylistLoader::State::idle, std::nullopt, true);
    settle();
    ASSERT_EQ(shell()->mode(), AppShell::Mode::Welcome);
    auto *welcome = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("welcomeView"));
    ASSERT_TRUE(welcome && welcome->isVisible());
    QImage image = grab();
    // The focused "Agregar Lista" button: accent fill somewhere in the lower half.
    int accent = 0;
    for (int y = 360; y < 720; y += 2)
        for (int x = 400; x < 880; x += 2)
            accent += near(image.pixel(x, y), 0x1E, 0x88, 0xE5, 8);
    EXPECT_GT(accent, 100);

    // A failed load without a ready index: the error view.
    LazyPlaylistIndex::instance().resetForPlaylistSwitch();
    loader.set(ShellPlaylistLoader::State::error, QStringLiteral("HTTP 500"));
    settle();
    EXPECT_EQ(shell()->mode(), AppShell::Mode::LoadError);
    EXPECT_EQ(shell()->errorMessage(), QStringLiteral("HTTP 500"));
    EXPECT_TRUE(root->rootItem()->findChild<QQuickItem *>(QStringLiteral("errorView"))->isVisible());

    loader.set(ShellPlaylistLoader::State::loading);
    settle(QRect(0, 680, 1280, 40)); // the progress bar's runner never stops
    EXPECT_EQ(shell()->mode(), AppShell::Mode::Loading);
    EXPECT_EQ(shell()->loadingTitle(), QStringLiteral("Downloading playlist…"));
    auto *loading = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("loadingScreen"));
    ASSERT_TRUE(loading && loading->isVisible());
    image = grab();
    EXPECT_TRUE(near(image.pixel(1200, 700), 0x0A, 0x0C, 0x12)) << std::hex << image.pixel(1200, 700);

    // One pass of the progress bar's runner draws a dozen frames, not one for every
    // refresh of the display: the screen stays up while a list downloads and is indexed.
    auto *runner = loading->findChild<QQuickItem *>(QStringLiteral("loadingRunner"));
    ASSERT_NE(runner, nullptr);
    int passes = 0;
    int framesInPass = 0;
    qreal lastX = runner->x();
    QObject counter;
    QObject::connect(runner, &QQuickItem::xChanged, &counter, [&] {
        passes += runner->x() < lastX ? 1 : 0; // back to the start of the track
        lastX = runner->x();
    });
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &counter, [&] { framesInPass += passes == 1; },
                     Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return passes >= 2; }, 20000));
    EXPECT_LE(framesInPass, 14);
}

// The last list goes while the playlist manager, opened from a section body, is open
// over the shell: the manager keeps the keys; Back closes it onto the welcome view,
// whose "Agregar Lista" then has the keys, even though the body below asks for them
// back as the page closes (the settings body does); Return alone opens the manager.
TEST_F(ShellOnDisplay, TheWelcomeViewUnderAClosingPageTakesTheKeys)
{
    const QUrl body = QUrl::fromLocalFile(QStringLiteral(TESK_TEST_FIXTURES "/pages/PageOpeningBody.qml"));
    SectionBodyPanel::registerBody(ContentType::settings, body);
    const auto unregister = qScopeGuard([] { SectionBodyPanel::registerBody(ContentType::settings, QUrl()); });
    showRoot("tv");
    shell()->tapSection(*shell()->nav()->settingsIndex());
    settle();
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("pageOpeningBody"); }, 10000));

    PageAbove manager;
    int managersOpened = 0;
    // As the program plugs them: the shell's Back closes a page over it.
    ShellSeams::services().openPlaylistManager = [&managersOpened] { ++managersOpened; };
    ShellSeams::services().canPopPage = [this] { return root->pages()->canPop(); };
    ShellSeams::services().popPage = [this] { root->pages()->requestPop(); };
    auto managerOpen = pushPage(root->pages(), &manager);
    ASSERT_TRUE(QTest::qWaitFor([this] { return focusInside("testPage"); }, 10000));

    loader.set(ShellPlaylistLoader::State::error, QStringLiteral("No source configured"), true);
    settle();
    ASSERT_EQ(shell()->mode(), AppShell::Mode::Welcome);
    EXPECT_TRUE(focusInside("testPage")) << "the view under the page took the keys";

    key(Qt::Key_Escape);
    ASSERT_EQ(root->pages()->count(), 0);
    auto *button = root->rootItem()->findChild<QQuickItem *>(QStringLiteral("addPlaylistButton"));
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_TRUE(button->hasActiveFocus());
    key(Qt::Key_Return);
    EXPECT_EQ(managersOpened, 1);
}

// In each of the four languages every text the shell shows (sidebar, list column, the
// body's placeholder and hint) is that language's: the section titles and pinned labels
// of the tables, and no text of another language beside them, "Perfil activo" under the
// profile name included.
TEST_F(ShellOnDisplay, EveryShownTextIsInTheChosenLanguage)
{
    showRoot("tv");
    auto *language = root->services().find<LanguageController>();
    ASSERT_NE(language, nullptr);
    struct Expected {
        const char *code;
        QStringList sidebar; // Live TV, Search, Settings, the profile header's caption
        QStringList listColumn; // the live column's title and its "all" row
    };
    const QList<Expected> table{
            {"es", {"TV en Vivo", "Buscar", "Ajustes", "Perfil activo"}, {"TV en Vivo", "Todos los canales"}},
            {"en", {"Live TV", "Search", "Settings", "Active profile"}, {"Live TV", "All Channels"}},
            {"pt", {"TV ao Vivo", "Buscar", "Ajustes", "Perfil ativo"}, {"TV ao Vivo", "Todos os Canais"}},
            {"fr", {"TV en Direct", "Recherche", "Réglages", "Profil actif"}, {"TV en Direct", "Toutes les Chaînes"}},
    };
    const QSet<QString> asWritten;
    for (const Expected &expected : table) {
        const QString code = QString::fromLatin1(expected.code);
        SCOPED_TRACE(expected.code);
        testing::waitFor(language->setLocale(code));
        settle();
        QStringList shown = testing::shownTexts(root->rootItem());
        for (const QString &text : expected.sidebar)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not in " << shown.join(" | ").toStdString();
        EXPECT_EQ(testing::textsOfAnotherLanguage(shown, code, asWritten), QStringList()) << shown.join(" | ").toStdString();

        // Live TV's list column, then its body.
        key(Qt::Key_Down);
        key(Qt::Key_Right);
        ASSERT_EQ(shell()->nav()->layer(), TvNavLayer::list);
        shown = testing::shownTexts(root->rootItem());
        for (const QString &text : expected.listColumn)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not in " << shown.join(" | ").toStdString();
        EXPECT_EQ(testing::textsOfAnotherLanguage(shown, code, asWritten), QStringList()) << shown.join(" | ").toStdString();
        key(Qt::Key_Right);
        shown = testing::shownTexts(root->rootItem());
        EXPECT_EQ(testing::textsOfAnotherLanguage(shown, code, asWritten), QStringList()) << shown.join(" | ").toStdString();

        // Back to the menu's first row for the next language.
        while (shell()->nav()->layer() != TvNavLayer::menu)
            key(Qt::Key_Escape);
        key(Qt::Key_Up);
    }
}

} // namespace
} // namespace tesk
