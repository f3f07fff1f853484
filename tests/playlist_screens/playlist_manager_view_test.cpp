// The manager page drawn offscreen: what its texts show of a source with credentials.
#include "playlist_screens/playlist_manager_screen.h"

#include "playlist_screens/playlist_manager_test_support.h"
#include "shell/view_url.h"
#include "support/log_capture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tesk;
using namespace tesk::testing;

namespace {

const QString kViewPassword = QStringLiteral("pw+&#= ñ-3f9a");
// The password goes in raw, with its `&`, `#` and space unescaped, so whatever shortens the
// address for display has to cope with a query that does not split cleanly. It must stay below
// `kViewPassword`: these strings are built at start-up in order of definition.
const QString kAddress = QStringLiteral("http://panel.test:8080/get.php?username=user&password=") + kViewPassword
                         + QStringLiteral("&type=m3u_plus");

// A test sets its flags, calls `show()` once to build the screen and the page, then sends keys to
// `window` and compares `screen` (the state) with the texts of `page` (what is drawn from it).
struct PlaylistManagerViewTest : ::testing::Test {
    ScopedPreferences preferences;
    InMemorySecureStore store;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<PlaylistManagerScreen> screen;
    // A raw pointer because the page has two kinds of parent: `show()` gives it a visual one,
    // which does not own it, so the destructor has to delete it.
    QQuickItem *page = nullptr;
    // Read while `show()` assembles the services; setting it later has no effect.
    bool withKeyboard = false;

    PlaylistManagerViewTest()
    {
        SecureStore::setInstance(&store);
        // Qt wants the graphics API chosen before the first window is constructed, hence here and
        // not in `show()`. The software renderer needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        LogCapture::registerSecret(kViewPassword);
        LogCapture::registerSecret(kAddress);
    }
    ~PlaylistManagerViewTest() override
    {
        // The page goes first, while its window, engine and controller still exist. The resets
        // then keep `screen` alive until the engine is gone; left to the members' own reverse
        // order, `screen` would die before the engine whose bindings read it. The store is
        // unhooked last, just before the member itself is destroyed.
        delete page;
        window.reset();
        engine.reset();
        screen.reset();
        SecureStore::setInstance(nullptr);
    }

    // Returns void because the ASSERT macros leave a function with a plain `return`.
    void show(const PlaylistSourceList &list)
    {
        // Saved before the screen exists, so the screen finds the list through the repository as
        // it would at a normal start.
        ASSERT_TRUE(tesk::testing::waitFor(LocalPlaylistRepository().save(list)));
        PlaylistManagerScreen::Services services;
        services.provider = std::make_shared<ConfiguredPlaylists>(PlaylistService(LocalPlaylistRepository()));
        services.loader = std::make_shared<LoaderRecorder>();
        if (withKeyboard)
            services.textEntry = std::make_shared<PlaylistTextEntry>();
        screen = std::make_unique<PlaylistManagerScreen>(std::move(services), false);
        // Not loading is not enough, since that could also hold before a load begins; the rows
        // must have arrived too. For the same reason `list` must not be empty, or the wait runs
        // out and the assertion fails.
        ASSERT_TRUE(settle([this] { return !screen->isLoading() && !screen->provider().playlists().isEmpty(); }));

        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 720);
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // as the program's engine does
        QQmlComponent component(engine.get(), viewUrl(u"Tesk.Playlists", u"PlaylistManagerPage"));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passed as an initial property so that the page's bindings find a controller on their
        // first evaluation instead of null.
        QObject *object = component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(screen.get())}});
        ASSERT_TRUE(object) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem *>(object);
        page->setParentItem(window->contentItem());
        // An item created by hand does not follow the window's size, so it gets the same 1280 by
        // 720 explicitly; at zero size the layout would have no room.
        page->setSize(QSizeF(1280, 720));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Every item drawn under `item` (delegates are visual children, not QObject ones).
    static void collect(QQuickItem *item, QList<QQuickItem *> &out)
    {
        // Parent before children, so the result is in depth-first order and starts with `item`
        // itself.
        out << item;
        for (QQuickItem *child : item->childItems())
            collect(child, out);
    }
    QList<QQuickItem *> items(const QString &objectName = {}) const
    {
        QList<QQuickItem *> all;
        collect(page, all);
        // An empty name means no filter, which is how `shownTexts()` gets the whole tree.
        if (objectName.isEmpty())
            return all;
        QList<QQuickItem *> named;
        for (QQuickItem *item : all)
            if (item->objectName() == objectName)
                named << item;
        return named;
    }
    // Every text any Text or TextInput of the page holds.
    QStringList shownTexts() const
    {
        QStringList out;
        // Asks the meta-object for a `text` property instead of testing the class, so custom items
        // count as well. Visibility is not considered: a hidden item that holds the secret is a
        // failure too.
        for (QQuickItem *item : items())
            if (item->metaObject()->indexOfProperty("text") >= 0)
                out << item->property("text").toString();
        return out;
    }
};

// Here the password sits in a field of its own, while the M3U source of the first test carries it
// inside the address; together they cover both places a credential can be stored.
PlaylistSource xtreamPanel()
{
    PlaylistSource xtream;
    xtream.id = QStringLiteral("2");
    xtream.name = QStringLiteral("Panel");
    xtream.type = PlaylistType::xtream;
    xtream.source = QStringLiteral("http://panel.test:8080");
    xtream.xtreamUsername = QStringLiteral("user");
    xtream.xtreamPassword = kViewPassword;
    xtream.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000);
    xtream.updatedAt = xtream.createdAt;
    return xtream;
}

TEST_F(PlaylistManagerViewTest, RowsShowTheMaskedHostAndNoTextHoldsTheSecret)
{
    PlaylistSource panel;
    panel.id = QStringLiteral("1");
    panel.name = QStringLiteral("Panel");
    panel.type = PlaylistType::m3u;
    panel.source = kAddress;
    panel.isDefault = true;
    panel.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000);
    panel.updatedAt = panel.createdAt;
    show({panel, xtreamPanel()});

    const auto addresses = items(QStringLiteral("rowAddress"));
    // Must stop the test on a mismatch, as the next line indexes into the list.
    ASSERT_EQ(addresses.size(), 2);
    // Of the full address just host and port remain: the scheme, the path and the query with user
    // and password are all dropped.
    EXPECT_EQ(addresses[0]->property("text").toString(), QStringLiteral("panel.test:8080"));

    // Open the Xtream entry's form and its password input.
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down,
                    Qt::Key_Down, Qt::Key_Return})
        QTest::keyClick(window.get(), Qt::Key(key));
    // Proves that the key walk ended in the password input. If the form gained or lost a step, the
    // "x" below would land elsewhere and the checks on the texts would mean little.
    ASSERT_EQ(screen->editingInput(), int(PlaylistInput::password));
    QTest::keyClick(window.get(), Qt::Key_X);
    // The stored password does not end in "x", so this cannot pass before the key has been
    // handled.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->inputText(PlaylistInput::password).endsWith(QLatin1Char('x')); }));
    // The checks for absence would also pass on a page that draws no password field at all; this
    // flag demands that the masked one was really there.
    bool sawBullets = false;
    for (const QString &text : shownTexts()) {
        // Looks for the first three characters only, so a password cut short by the layout is
        // caught as well.
        EXPECT_FALSE(text.contains(QStringLiteral("pw+"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("get.php"))) << text.toStdString();
        // The stored password has 13 characters and the typed "x" makes 14, so 14 bullets are
        // expected. `startsWith` tolerates something drawn after them.
        sawBullets = sawBullets || text.startsWith(QString(kViewPassword.size() + 1, QChar(0x2022)));
    }
    EXPECT_TRUE(sawBullets);
}

// The on-screen keyboard over the form: its input line shows the stored password as
// bullets, it takes the arrows, and a real keyboard still types into the same text.
TEST_F(PlaylistManagerViewTest, TheKeyboardLineOfAPasswordShowsOnlyBullets)
{
    withKeyboard = true;
    show({xtreamPanel()});
    // Looks the line up again on each call, because the keyboard may be absent or merely hidden.
    // `isVisible()` also turns false when a parent is hidden.
    const auto keyboardShown = [this] {
        const auto lines = items(QStringLiteral("keyboardText"));
        return lines.size() == 1 && lines[0]->isVisible();
    };
    EXPECT_FALSE(keyboardShown());
    for (int key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Return, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down,
                    Qt::Key_Return})
        QTest::keyClick(window.get(), Qt::Key(key));
    // One Down fewer than in the test above reaches the same input, because the Xtream entry is
    // now the only row and not the second.
    ASSERT_EQ(screen->editingInput(), int(PlaylistInput::password));
    ASSERT_TRUE(QTest::qWaitFor(keyboardShown));
    QQuickItem *line = items(QStringLiteral("keyboardText"))[0];
    // Compared for equality, so one plain character among the 13 bullets would fail.
    EXPECT_EQ(line->property("text").toString(), QString(kViewPassword.size(), QChar(0x2022)));
    const QStringList drawn = shownTexts();
    for (const QString &label : {QStringLiteral("Shift"), QStringLiteral("Space"), QStringLiteral("✓ OK"),
                                 QStringLiteral("✕ All"), QStringLiteral("1"), QStringLiteral("@")})
        EXPECT_TRUE(drawn.contains(label)) << label.toStdString();

    // Down then OK types "a" on the keys; "x" comes from the real keyboard.
    QTest::keyClick(window.get(), Qt::Key_Down);
    // The arrow moved the keyboard's own row, so it did not go to the form below.
    EXPECT_EQ(screen->keyboard()->row(), 1);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_X);
    // Both sources append to one text in the order of the presses: "a" from the on-screen key,
    // then "x".
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->inputText(PlaylistInput::password) == kViewPassword + QStringLiteral("ax"); }));
    // The controller's text and the drawn line are awaited separately, since the view may follow a
    // little later. Waiting on the length alone (13 + 2 = 15) leaves the content to the next
    // check, which prints the actual text when it fails.
    ASSERT_TRUE(QTest::qWaitFor([line] { return line->property("text").toString().size() == kViewPassword.size() + 2; }));
    EXPECT_EQ(line->property("text").toString(), QString(kViewPassword.size() + 2, QChar(0x2022)));
    for (const QString &text : shownTexts())
        EXPECT_FALSE(text.contains(QStringLiteral("pw+"))) << text.toStdString();

    // Back closes the keyboard and keeps the form.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keyboardShown(); }));
    // One Escape closes one level: the keyboard goes, but the form with its unsaved text must not.
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
}

} // namespace
