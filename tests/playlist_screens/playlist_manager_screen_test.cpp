/*
 * Drives the playlist manager page without a view: remote keys, typed text and taps go in, and the
 * mode, focus, rows and messages are read back. The fixture puts an in-memory secure store under
 * the repository and service and a recorder in the loader's place, so tests check both what was
 * stored and which loader calls came in which order. start() fills the store and builds the page,
 * so options such as withKeyboard have to be set before it. Saves and loads can end later than the
 * key press, so tests settle on a condition before reading results.
 */
#include "playlist_screens/playlist_manager_screen.h"

#include "playlist_screens/add_edit_playlist_form.h"
#include "playlist_screens/playlist_action_panel.h"
#include "playlist_screens/playlist_manager_test_support.h"
#include "support/log_capture.h"

using namespace tesk;
using namespace tesk::testing;

namespace {

// The messages are written out here and not taken from the page, so a change of wording or of the
// limits 5 and 3 fails a test.
const QString kListLimit = QStringLiteral("You've reached the maximum of 5 playlists. Delete one to add another.");
const QString kActiveLimit = QStringLiteral("Up to 3 active playlists at a time. Disable one to enable another.");
const QString kStoreFailure = QStringLiteral("Could not save the source in the secure store.");
const QString kBannerFailure = QStringLiteral("Could not save the change");
// Holds URL delimiters, a space and a non-ASCII letter, so an input or a store that changes such
// characters is noticed.
const QString kPassword = QStringLiteral("pw+&#= ñ-7c1d");

// Both times are the same fixed instant, so an entry does not depend on when the test runs. The
// name comes from the id: A gives List A.
PlaylistSource stored(const QString &id, PlaylistType type, const QString &address, bool enabled = true,
                      bool isDefault = false)
{
    PlaylistSource source;
    source.id = id;
    source.name = QStringLiteral("List ") + id;
    source.type = type;
    source.source = address;
    source.enabled = enabled;
    source.isDefault = isDefault;
    source.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000);
    source.updatedAt = source.createdAt;
    return source;
}

// The id also names the file in the address, so A ends in A.m3u. isDefault comes after enabled, so
// a default list needs both, as in m3u("A", true, true).
PlaylistSource m3u(const char *id, bool enabled = true, bool isDefault = false)
{
    return stored(QString::fromUtf8(id), PlaylistType::m3u, QStringLiteral("http://host.test/%1.m3u").arg(id), enabled,
                  isDefault);
}

// One page over one store. The constructor installs the store before anything reads it. The
// destructor drops the page first, while the store is still installed, and then clears the global
// pointer, because the members are destroyed after the destructor's body.
struct PlaylistManagerScreenTest : ::testing::Test {
    ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    // Shared with the page, so its record survives screen.reset(). One recorder serves the whole
    // test, which is why tests that call start() in a loop clear calls.
    std::shared_ptr<LoaderRecorder> loader = std::make_shared<LoaderRecorder>();
    // Read once in start(); a later change has no effect on a page that is already built.
    bool withKeyboard = false; // the on-screen keyboard edits the inputs
    // The PIN values are read at the moment the page asks, so unlike withKeyboard they can change
    // between two steps of a test.
    bool pinOn = false;
    bool pinAnswer = false;
    int pinAsked = 0;
    std::unique_ptr<PlaylistManagerScreen> screen;

    PlaylistManagerScreenTest() { SecureStore::setInstance(&store); }
    ~PlaylistManagerScreenTest() override
    {
        screen.reset();
        SecureStore::setInstance(nullptr);
    }

    // Saves the list through the repository, so the page reads it back from the store, then waits
    // until loading is over. An empty list writes nothing, so a store filled earlier in the same
    // test would keep its old entries. The ASSERTs end this helper, not the calling test.
    void start(const PlaylistSourceList &list, bool openAddOnStart = false)
    {
        if (!list.isEmpty()) {
            ASSERT_TRUE(tesk::testing::waitFor(LocalPlaylistRepository().save(list)));
        }
        PlaylistManagerScreen::Services services;
        // A second repository object; it shares its data with the one above through the installed
        // secure store.
        services.provider = std::make_shared<ConfiguredPlaylists>(PlaylistService(LocalPlaylistRepository()));
        services.loader = loader;
        if (withKeyboard)
            services.textEntry = std::make_shared<PlaylistTextEntry>();
        services.pin.pinEnabled = [this] { return pinOn; };
        // A coroutine with nothing to wait for: it counts the prompt and gives the answer that is
        // set at that moment.
        services.pin.ask = [this]() -> QCoro::Task<bool> {
            ++pinAsked;
            co_return pinAnswer;
        };
        screen = std::make_unique<PlaylistManagerScreen>(std::move(services), openAddOnStart);
        ASSERT_TRUE(settle([this] { return !screen->isLoading(); }));
    }

    // Decodes the raw store entry and so bypasses the page and its provider. A failed decode gives
    // an empty list, so check the size before using an index.
    PlaylistSourceList storedList() const
    {
        return LocalPlaylistRepository::decode(store.values().value(LocalPlaylistRepository::secureKey()))
                .value_or(PlaylistSourceList());
    }

    // Keys by their remote names: OK, Back, Up, Down, Left, Right; "Down×3" repeats.
    void keys(const QString &script)
    {
        static const QHash<QString, int> names{{QStringLiteral("OK"), Qt::Key_Return},
                                               {QStringLiteral("Back"), Qt::Key_Escape},
                                               {QStringLiteral("Up"), Qt::Key_Up},
                                               {QStringLiteral("Down"), Qt::Key_Down},
                                               {QStringLiteral("Left"), Qt::Key_Left},
                                               {QStringLiteral("Right"), Qt::Key_Right}};
        for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The separator is the multiplication sign, not the letter x. "Down×3" splits into
            // Down and 3. A word without it runs once, and a count that is no number turns into 0
            // and presses nothing.
            const QStringList parts = word.split(QChar(0x00D7));
            const int times = parts.size() > 1 ? parts[1].toInt() : 1;
            // A misspelt name ends the script here; the lookup below would otherwise give key 0.
            ASSERT_TRUE(names.contains(parts[0])) << parts[0].toStdString();
            // The script ignores whether the page used the key, so it may run past an end of a
            // list; press() is the strict form.
            for (int i = 0; i < times; ++i)
                screen->handleKey(down(names[parts[0]]));
        }
    }
    // Types into the input being edited, then ends the editing with OK.
    void type(const QString &text)
    {
        // For a page without the on-screen keyboard: there OK ends the editing. With the keyboard
        // open OK presses the focused key instead, and typeOnKeyboard() has to be used.
        ASSERT_TRUE(screen->isEditingText());
        for (QChar c : text)
            ASSERT_TRUE(screen->textTyped(QString(c)));
        keys(QStringLiteral("OK"));
    }
    // For places where no change is expected, so that there is no condition to wait for.
    bool settled() { return settle([] { return true; }); }

    // The on-screen keyboard's layout, written out: the character grid, the symbols of
    // its symbol layout (entry (row × 10 + col) mod 32) and the function row.
    inline static const QStringList kGrid = {QStringLiteral("1234567890"), QStringLiteral("abcdefghij"),
                                             QStringLiteral("klmnopqrst"), QStringLiteral("uvwxyz!,.@")};
    // Laid out ten to a row: the slash is entry 14 and so sits at row 1, column 4.
    inline static const QString kSymbols = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    // Positions in the function row, counted from the left. The gaps in the numbers are keys that
    // these tests do not press.
    enum FunctionKey { kShift = 0, kSymbolKey = 1, kSpace = 3, kConfirm = 6 };

    // Expects the page to use the key. Zero times is allowed and presses nothing, which the walks
    // rely on when the focus is already in place.
    void press(int key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            EXPECT_TRUE(screen->handleKey(down(key))) << key;
    }
    // Walks the keyboard's focus to a character key with the arrows.
    void walkToKey(int row, int col)
    {
        const OnScreenKeyboardController &kb = *screen->keyboard();
        // Up leaves the function row for the grid. The position is read again after it, so it does
        // not matter on which key the focus lands.
        if (kb.inFunctionRow())
            press(Qt::Key_Up);
        // The distance is computed before the first press and stays fixed while the focus moves.
        // From row 0, column 0 to the letter q at row 2, column 6 this makes two Downs and then
        // six Rights.
        press(kb.row() > row ? Qt::Key_Up : Qt::Key_Down, std::abs(kb.row() - row));
        press(kb.col() > col ? Qt::Key_Left : Qt::Key_Right, std::abs(kb.col() - col));
        ASSERT_FALSE(kb.inFunctionRow());
        ASSERT_EQ(kb.row(), row);
        ASSERT_EQ(kb.col(), col);
    }
    void walkToFunction(int index)
    {
        const OnScreenKeyboardController &kb = *screen->keyboard();
        // The function row lies below the four character rows: from row 1 it takes 4 - 1 = 3
        // Downs, from row 3 just one.
        if (!kb.inFunctionRow())
            press(Qt::Key_Down, 4 - kb.row());
        press(kb.fnIndex() > index ? Qt::Key_Left : Qt::Key_Right, std::abs(kb.fnIndex() - index));
        ASSERT_TRUE(kb.inFunctionRow());
        ASSERT_EQ(kb.fnIndex(), index);
    }
    void pressFunction(int index)
    {
        walkToFunction(index);
        press(Qt::Key_Return);
    }
    // Types `text` on the on-screen keyboard with arrows and OK only, then ✓.
    void typeOnKeyboard(const QString &text)
    {
        ASSERT_TRUE(screen->isEditingText());
        ASSERT_NE(screen->keyboard(), nullptr);
        const OnScreenKeyboardController &kb = *screen->keyboard();
        for (QChar c : text) {
            // A space has no cell in the grid but a key of its own in the function row.
            if (c == QLatin1Char(' ')) {
                pressFunction(kSpace);
                continue;
            }
            // The letter grid is searched first and in lower case, so the four marks at its end,
            // which the symbol layout has as well, are typed from the letter layout. A row still
            // at -1 afterwards means that the character has to come from the symbols.
            int row = -1, col = -1;
            for (int r = 0; r < kGrid.size() && row < 0; ++r) {
                if (kGrid[r].contains(c.toLower())) {
                    row = r;
                    col = int(kGrid[r].indexOf(c.toLower()));
                }
            }
            const bool symbol = row < 0;
            if (symbol) {
                // The place in the symbol list gives the cell by division by ten: the tilde is
                // entry 31, so row 3, column 1.
                const int at = int(kSymbols.indexOf(c));
                ASSERT_GE(at, 0) << "not on the keyboard: " << int(c.unicode());
                row = at / 10;
                col = at % 10;
            }
            // The layout stays as it is between characters, so its key is pressed just when the
            // other layout is needed.
            if (kb.symbols() != symbol)
                pressFunction(kSymbolKey);
            // Shift is turned on for a capital and not turned off by hand. "Mi lista" comes out
            // right because shift ends with the character it was pressed for.
            if (c.isUpper() && !kb.shift())
                pressFunction(kShift);
            // Has to come after the layout and shift keys, since pressing those moves the focus
            // into the function row.
            walkToKey(row, col);
            press(Qt::Key_Return);
        }
        pressFunction(kConfirm);
        ASSERT_FALSE(screen->isEditingText());
    }
};

TEST_F(PlaylistManagerScreenTest, AddingByKeysMakesTheFirstOwnListTheSoleDefault)
{
    // The page asks for the active source before and after the save. With this set the second
    // answer can be the new list, and that difference makes the page switch instead of refresh.
    loader->activeFromStore = true;
    start({FreeCatalogSeeder::seededEntry(true)});
    // OK on the add button opens the form, Right goes from the kinds to the inputs, and OK starts
    // the name. The later Downs lead to the address and then to Save.
    keys(QStringLiteral("OK Right OK"));
    type(QStringLiteral("Mi lista"));
    keys(QStringLiteral("Down OK"));
    type(QStringLiteral("http://127.0.0.1:8080/a.m3u"));
    keys(QStringLiteral("Down OK"));
    screen->tapSave(); // a second Save while the first runs stores nothing more
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    // A wait of its own, since the page may be back on the list before its provider holds the new
    // entry.
    ASSERT_TRUE(settle([this] { return screen->provider().playlists().size() == 2; }));
    EXPECT_FALSE(screen->hasMessage());

    const PlaylistSourceList list = storedList();
    ASSERT_EQ(list.size(), 2);
    // The seeded entry gives up its default mark to the first list the user adds.
    EXPECT_FALSE(list[0].isDefault);
    EXPECT_TRUE(list[1].isDefault);
    EXPECT_EQ(list[1].name, QStringLiteral("Mi lista"));
    EXPECT_EQ(list[1].source, QStringLiteral("http://127.0.0.1:8080/a.m3u"));
    // The new list is the active one now: a switch, not a refresh of the catalogue.
    ASSERT_TRUE(settle([this] { return loader->calls.size() == 3; }));
    EXPECT_EQ(loader->calls, (QStringList{QStringLiteral("currentActiveSourceId"),
                                          QStringLiteral("currentActiveSourceId"), QStringLiteral("switch")}));
    // Focus 0 is the add button and the rows begin at focus 1, while rows() counts from 0:
    // rows()[1] is the second source, at focus 2.
    EXPECT_EQ(screen->listFocus(), 0);
    EXPECT_EQ(screen->rows()[1].toMap()[QStringLiteral("address")].toString(), QStringLiteral("127.0.0.1:8080"));
}

// The same road with the remote alone: every character typed on the on-screen keyboard.
TEST_F(PlaylistManagerScreenTest, OnScreenKeyboardAddsAListWithTheRemoteAlone)
{
    withKeyboard = true;
    loader->activeFromStore = true;
    start({FreeCatalogSeeder::seededEntry(true)});
    keys(QStringLiteral("OK Right OK"));
    typeOnKeyboard(QStringLiteral("Mi lista"));
    keys(QStringLiteral("Down OK"));
    typeOnKeyboard(QStringLiteral("http://127.0.0.1:8080/a.m3u"));
    // Read between the confirm key and Save: the input keeps its text once the keyboard has
    // closed.
    EXPECT_EQ(screen->inputText(PlaylistInput::address), QStringLiteral("http://127.0.0.1:8080/a.m3u"));
    keys(QStringLiteral("Down OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    ASSERT_TRUE(settle([this] { return screen->provider().playlists().size() == 2; }));

    const PlaylistSourceList list = storedList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_FALSE(list[0].isDefault);
    EXPECT_TRUE(list[1].isDefault);
    EXPECT_EQ(list[1].name, QStringLiteral("Mi lista"));
    EXPECT_EQ(list[1].source, QStringLiteral("http://127.0.0.1:8080/a.m3u"));
    // The new list is the active one now: a switch, not a refresh of the catalogue.
    ASSERT_TRUE(settle([this] { return loader->calls.size() == 3; }));
    EXPECT_EQ(loader->calls, (QStringList{QStringLiteral("currentActiveSourceId"),
                                          QStringLiteral("currentActiveSourceId"), QStringLiteral("switch")}));
    EXPECT_EQ(screen->listFocus(), 0);
    EXPECT_EQ(screen->rows()[1].toMap()[QStringLiteral("address")].toString(), QStringLiteral("127.0.0.1:8080"));
}

TEST_F(PlaylistManagerScreenTest, OnScreenKeyboardTypesAPanelPasswordThatIsNeverShown)
{
    // Mixes a capital, a small letter and characters of the symbol layout, so typing it goes
    // through shift and a change of layout.
    const QString password = QStringLiteral("Pw+&#=~:-_/?'\"");
    LogCapture::registerSecret(password);
    withKeyboard = true;
    start({});
    // Down picks the second kind, Xtream, before Right enters its inputs. They are name, server,
    // user and password, so the password has index 3.
    keys(QStringLiteral("OK Down Right OK"));
    typeOnKeyboard(QStringLiteral("Panel"));
    keys(QStringLiteral("Down OK"));
    typeOnKeyboard(QStringLiteral("http://panel.test:8080"));
    keys(QStringLiteral("Down OK"));
    typeOnKeyboard(QStringLiteral("User_1"));
    keys(QStringLiteral("Down OK"));
    EXPECT_TRUE(screen->editingHidden());
    EXPECT_EQ(screen->editingLabel(), fieldsForMode(PlaylistFormMode::xtream)[3].label);
    typeOnKeyboard(password);
    EXPECT_FALSE(screen->editingHidden()) << "nothing is edited any more";
    // 14 characters give 14 bullets: the length can be seen, the text cannot.
    EXPECT_EQ(screen->formFields()[3].toMap()[QStringLiteral("display")].toString(),
              QString(password.size(), QChar(0x2022)));
    keys(QStringLiteral("Down OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }))
            << screen->message().toStdString();

    const PlaylistSourceList list = storedList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].type, PlaylistType::xtream);
    EXPECT_EQ(list[0].xtreamUsername.value_or(QString()), QStringLiteral("User_1"));
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both passwords when it
    // fails.
    EXPECT_TRUE(list[0].xtreamPassword.value_or(QString()) == password);
    // Looks for the first three characters in the values of each row, which also finds a password
    // that is shown cut short.
    for (const QVariant &row : screen->rows())
        for (const QVariant &value : row.toMap())
            EXPECT_FALSE(value.toString().contains(QStringLiteral("Pw+"))) << value.toString().toStdString();
}

TEST_F(PlaylistManagerScreenTest, OnScreenKeyboardEdges)
{
    withKeyboard = true;
    start({m3u("A", true, true)});
    // An edit form opens with the focus already on the inputs, so no Right is needed as it is in
    // the add form.
    keys(QStringLiteral("Down OK OK OK")); // the entry's name input
    ASSERT_TRUE(screen->isEditingText());
    // Kept for the whole test: the same controller serves the name and, after Back, the address.
    const OnScreenKeyboardController &kb = *screen->keyboard();
    EXPECT_EQ(kb.text(), QStringLiteral("List A")) << "the keyboard opens on the input's text";
    EXPECT_FALSE(screen->editingHidden());
    EXPECT_EQ(kb.row(), 0);
    EXPECT_EQ(kb.col(), 0);
    EXPECT_FALSE(kb.symbols());
    EXPECT_EQ(kb.characterAt(1, 5), QStringLiteral("f"));

    // Arrows and OK are the keyboard's; a real keyboard's character edits the same text
    // and leaves the keyboard's focus where it was.
    press(Qt::Key_Down);
    // The focus is now at row 1, column 0, which is the letter a.
    press(Qt::Key_Return);
    EXPECT_EQ(screen->inputText(PlaylistInput::name), QStringLiteral("List Aa"));
    EXPECT_FALSE(screen->handleKey(down(Qt::Key_X))) << "left to the view, which sends its text";
    EXPECT_TRUE(screen->textTyped(QStringLiteral("x")));
    EXPECT_TRUE(screen->backspace());
    // The x was typed and removed again, so List Aa becomes List Aay.
    EXPECT_TRUE(screen->textTyped(QStringLiteral("y")));
    EXPECT_EQ(kb.text(), QStringLiteral("List Aay"));
    EXPECT_EQ(kb.row(), 1);
    // Keys the keyboard does not use stay with it (Down in the function row, Left at its edge).
    walkToFunction(kConfirm);
    // Down and the later Left have nowhere to go, yet press() expects them to be used. Keys passed
    // on from here would reach the form behind the keyboard.
    press(Qt::Key_Down);
    walkToKey(2, 0);
    press(Qt::Key_Left);
    EXPECT_TRUE(screen->isEditingText());
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
    EXPECT_FALSE(screen->handleKey(KeyInput::classify(Qt::Key_Return, false, false))) << "key-up";

    // Back ends the editing and keeps the text; a held Back does not go on to close the form.
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->isEditingText());
    // The last argument marks a repeat: the key press that closed the keyboard must not count as a
    // second Back while it is held.
    screen->handleKey(KeyInput::classify(Qt::Key_Escape, true, true));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
    EXPECT_EQ(screen->inputText(PlaylistInput::name), QStringLiteral("List Aay"));

    // The symbol layout is the printable ASCII punctuation; its state stays with the keyboard.
    keys(QStringLiteral("Down OK"));
    EXPECT_EQ(kb.text(), QStringLiteral("http://host.test/A.m3u"));
    pressFunction(kSymbolKey);
    const QString symbols = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~!\"#$%&'(");
    // Four rows of ten make 40 cells for 32 symbols, so the list starts over: cell 32 at row 3,
    // column 2 is the first symbol again, and cell 39 is entry 7, the opening bracket.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(kb.characterAt(i / 10, i % 10), symbols.mid(i, 1)) << i;
}

TEST_F(PlaylistManagerScreenTest, FiveOwnListsShowTheLimitInsteadOfTheForm)
{
    // Two of the five are enabled, below the limit of three, so the refusal comes from the number
    // of lists.
    start({m3u("1"), m3u("2"), m3u("3", false), m3u("4", false), m3u("5", false)});
    keys(QStringLiteral("OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    EXPECT_EQ(screen->message(), kListLimit);
}

TEST_F(PlaylistManagerScreenTest, ThreeEnabledRefuseAFourthAndAnAddedListIsStoredDisabled)
{
    loader->storeProbe = [] { return QString(); };
    start({m3u("A", true, true), m3u("B"), m3u("C"), m3u("D", false)});
    // Taken after start(), so that the list saved there does not count.
    const int writes = store.writeCount();
    // Four Downs reach D, OK opens its panel, and one Down goes to the row that would enable it.
    keys(QStringLiteral("Down×4 OK Down OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    EXPECT_EQ(screen->message(), kActiveLimit);
    EXPECT_EQ(store.writeCount(), writes);
    // The refusal comes before any call to the loader; not even the active source is asked for.
    EXPECT_TRUE(loader->calls.isEmpty());

    // The focus is still on D, so four Ups lead back to the add button.
    keys(QStringLiteral("Up×4 OK Right OK"));
    type(QStringLiteral("E"));
    keys(QStringLiteral("Down OK"));
    type(QStringLiteral("http://host.test/E.m3u"));
    keys(QStringLiteral("Down OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    const PlaylistSourceList list = storedList();
    ASSERT_EQ(list.size(), 5);
    // A fifth list still fits under the limit of 5, but three are enabled already. It is saved,
    // but disabled, and the message gives the reason.
    EXPECT_FALSE(list[4].enabled);
    EXPECT_EQ(screen->message(), kActiveLimit);
}

TEST_F(PlaylistManagerScreenTest, ToggleAsksTheActiveSourceBeforeTheChangeAndReconcilesAfter)
{
    start({m3u("A", true, true), m3u("B")});
    loader->active = QStringLiteral("A");
    // The recorder adds the probe's text to a call, so an entry in calls tells what the store held
    // at that moment.
    loader->storeProbe = [this] { return QStringLiteral("B enabled=%1").arg(storedList()[1].enabled); };
    keys(QStringLiteral("Down Down OK Down OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    ASSERT_TRUE(settle([this] { return loader->calls.size() == 2; }));
    // 1 before the change and 0 after it: the active source is asked for while B is still enabled,
    // and reconcile gets that earlier id once the change is stored.
    EXPECT_EQ(loader->calls, (QStringList{QStringLiteral("currentActiveSourceId B enabled=1"),
                                          QStringLiteral("reconcile(A) B enabled=0")}));
    EXPECT_EQ(screen->listFocus(), 2) << "the focus stays on the row";
}

TEST_F(PlaylistManagerScreenTest, DeletingMovesTheFocusAndDeletesTheSourcesData)
{
    // focus is the row to delete, focusAfter the expected focus afterwards, and calls the loader's
    // complete record for the case.
    struct Case {
        PlaylistSourceList list;
        int focus;
        int focusAfter;
        QStringList calls;
    };
    // Deleting the last of three moves the focus from 3 to 2, deleting the single list from 1 to
    // the add button at 0. In the second case the default itself goes, so the switch comes before
    // its data is deleted.
    const std::vector<Case> cases = {
            {{m3u("A", true, true), m3u("B"), m3u("C")}, 3, 2, {QStringLiteral("deleteData(C)")}},
            {{m3u("A", true, true)}, 1, 0, {QStringLiteral("switch"), QStringLiteral("deleteData(A)")}},
    };
    for (const Case &c : cases) {
        loader->calls.clear();
        start(c.list);
        // For focus 3 this reads "Down×3 OK Down×3 OK": to the row, into its panel, down to
        // Delete, and run it.
        keys(QStringLiteral("Down×%1 OK Down×3 OK").arg(c.focus));
        EXPECT_EQ(screen->listFocus(), c.focusAfter);
        EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
        ASSERT_TRUE(settle([&] { return loader->calls.size() == c.calls.size(); }));
        EXPECT_EQ(loader->calls, c.calls);
        EXPECT_EQ(storedList().size(), c.list.size() - 1);
        // The page of this case has to be gone before the next start() rewrites the store under
        // it.
        screen.reset();
    }
}

TEST_F(PlaylistManagerScreenTest, SetDefaultOnTheDefaultKeepsThePanelAndDoesNothing)
{
    start({m3u("A", true, true), m3u("B")});
    const int writes = store.writeCount();
    // Two Downs in the panel reach the row that sets the default. On A that row is disabled, so OK
    // leaves the panel open and stores nothing.
    keys(QStringLiteral("Down OK Down Down OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::action);
    settled();
    EXPECT_TRUE(loader->calls.isEmpty());
    EXPECT_EQ(store.writeCount(), writes);

    // Back closes the panel with the focus still on A, so a single Down reaches B.
    keys(QStringLiteral("Back Down OK Down Down OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    ASSERT_TRUE(settle([this] { return !loader->calls.isEmpty(); }));
    // Setting the default goes straight to the switch, without the two questions for the active
    // source that a save of the form makes.
    EXPECT_EQ(loader->calls, QStringList{QStringLiteral("switch")});
    EXPECT_TRUE(storedList()[1].isDefault);
}

TEST_F(PlaylistManagerScreenTest, ProtectedEntryAsksThePinOnlyWhenItIsOn)
{
    start({FreeCatalogSeeder::seededEntry(true)});
    pinOn = true;
    // The first OK opens the panel, the second asks for the PIN on its edit row. The answer is no,
    // so the page returns to the list with the focus on the same row, ready for the next "OK OK".
    keys(QStringLiteral("Down OK OK"));
    settled();
    EXPECT_EQ(pinAsked, 1);
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);

    pinAnswer = true;
    keys(QStringLiteral("OK OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::form; }));
    EXPECT_EQ(pinAsked, 2);
    keys(QStringLiteral("Back"));

    pinOn = false;
    keys(QStringLiteral("OK OK"));
    // Checked without a wait: with the PIN off the form opens during the key press itself.
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
    EXPECT_EQ(pinAsked, 2);
}

TEST_F(PlaylistManagerScreenTest, AStoreSwitchedOffAfterLoadingIsReported)
{
    start({m3u("A", true, true), m3u("B")});
    // Switched off after start(), because the page has to load its lists before the store fails.
    store.setAvailable(false);
    keys(QStringLiteral("OK Right OK"));
    type(QStringLiteral("New"));
    keys(QStringLiteral("Down OK"));
    type(QStringLiteral("http://host.test/new.m3u"));
    keys(QStringLiteral("Down OK"));
    ASSERT_TRUE(settle([this] { return screen->hasMessage(); }));
    // A failed save leaves the form open instead of returning to the list.
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
    EXPECT_EQ(screen->message(), kStoreFailure);

    // Back leaves the form with the focus on the add button; the remaining keys go to B and try to
    // delete it. That failure shows in the list with a text of its own, not the form's.
    keys(QStringLiteral("Back Down Down OK Down×3 OK"));
    ASSERT_TRUE(settle([this] { return screen->hasMessage(); }));
    EXPECT_EQ(screen->message(), kBannerFailure);
    settled();
    // The save asked which list was active before it; nothing is reloaded.
    loader->calls.removeAll(QStringLiteral("currentActiveSourceId"));
    EXPECT_TRUE(loader->calls.isEmpty());
}

TEST_F(PlaylistManagerScreenTest, EditingAnXtreamPasswordShowsOnlyBullets)
{
    PlaylistSource panel = stored(QStringLiteral("X"), PlaylistType::xtream, QStringLiteral("http://panel.test:8080"));
    panel.xtreamUsername = QStringLiteral("user");
    panel.xtreamPassword = kPassword;
    LogCapture::registerSecret(kPassword);
    start({panel});
    // Opens the edit form of the first row and goes three inputs down to the password.
    keys(QStringLiteral("Down OK OK Down×3 OK"));
    ASSERT_TRUE(screen->isEditingText());
    EXPECT_EQ(screen->editingInput(), int(PlaylistInput::password));
    const QVariantMap field = screen->formFields()[3].toMap();
    EXPECT_EQ(field[QStringLiteral("display")].toString(), QString(kPassword.size(), QChar(0x2022)));
    // None of the inputs may show the text, while inputText() below still returns the real
    // password.
    for (const QVariant &each : screen->formFields())
        EXPECT_FALSE(each.toMap()[QStringLiteral("display")].toString().contains(QStringLiteral("pw+")));
    EXPECT_EQ(screen->inputText(PlaylistInput::password), kPassword);
}

// The edge cases of the page, the form and the action panel.
TEST_F(PlaylistManagerScreenTest, ListEdges)
{
    start({});
    EXPECT_EQ(screen->texts()[QStringLiteral("count")].toString(), QStringLiteral("0 sources"));
    // Without rows the refresh button follows the add button directly, at focus 1; with five rows
    // it is at 6.
    keys(QStringLiteral("Down"));
    EXPECT_EQ(screen->listFocus(), 1) << "Down from the add button lands on refresh";
    keys(QStringLiteral("OK"));
    ASSERT_TRUE(settle([this] { return loader->calls.size() == 1; }));
    EXPECT_EQ(loader->calls, QStringList{QStringLiteral("refresh")});
    keys(QStringLiteral("Down"));
    EXPECT_EQ(screen->listFocus(), 1);
    keys(QStringLiteral("Up Up"));
    EXPECT_EQ(screen->listFocus(), 0);
    // Key-up and the X11 repeat release are ignored; Left is not the list's.
    EXPECT_FALSE(screen->handleKey(KeyInput::classify(Qt::Key_Down, false, false)));
    EXPECT_FALSE(screen->handleKey(KeyInput::classify(Qt::Key_Down, false, true)));
    EXPECT_FALSE(screen->handleKey(down(Qt::Key_Left)));
    EXPECT_TRUE(screen->handleKey(KeyInput::classify(Qt::Key_Down, true, true))) << "a repeat moves";
    EXPECT_FALSE(screen->handleKey(KeyInput::classify(Qt::Key_Return, true, true))) << "an OK repeat does not";
    bool closed = false;
    QObject::connect(screen.get(), &PlaylistManagerScreen::closeRequested, [&] { closed = true; });
    keys(QStringLiteral("Back"));
    EXPECT_TRUE(closed);
}

TEST_F(PlaylistManagerScreenTest, ACloseRequestPeelsOneLayerAtATime)
{
    start({m3u("A", true, true)});
    keys(QStringLiteral("OK Right OK"));
    ASSERT_TRUE(screen->isEditingText());
    // allowPop() returns false as long as it had something to close: first the editing, then the
    // form, later the action panel. With just the list left it returns true and the page may go.
    EXPECT_FALSE(screen->allowPop());
    EXPECT_FALSE(screen->isEditingText());
    EXPECT_FALSE(screen->allowPop());
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    keys(QStringLiteral("Down OK"));
    EXPECT_FALSE(screen->allowPop());
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    EXPECT_TRUE(screen->allowPop());
}

TEST_F(PlaylistManagerScreenTest, BannerClearsOnUpAndDownAtTheEnds)
{
    start({m3u("1"), m3u("2"), m3u("3", false), m3u("4", false), m3u("5", false)});
    keys(QStringLiteral("OK"));
    ASSERT_TRUE(screen->hasMessage());
    // The focus is at 0 already, so Up moves nothing, but it clears the message all the same.
    keys(QStringLiteral("Up"));
    EXPECT_EQ(screen->listFocus(), 0);
    EXPECT_FALSE(screen->hasMessage());
    // OK brings the message back. Six Downs pass the five rows and end on the refresh button.
    keys(QStringLiteral("OK Down×6"));
    EXPECT_EQ(screen->listFocus(), 6);
    EXPECT_FALSE(screen->hasMessage());
}

TEST_F(PlaylistManagerScreenTest, FormColumnsTypesAndInputs)
{
    start({});
    // The form offers seven kinds, 0 to 6, so the last three of the nine Downs change nothing.
    keys(QStringLiteral("OK Down×9"));
    EXPECT_EQ(screen->typeIndex(), 6) << "stops on Plex";
    EXPECT_EQ(screen->currentFormModeLabel(), QStringLiteral("Plex"));
    // Five Ups lead from 6 to kind 1, Xtream, and Right enters its inputs.
    keys(QStringLiteral("Up×5 Right OK"));
    type(QStringLiteral("Panel"));
    // Left and Right reach an input being edited, not the columns.
    keys(QStringLiteral("OK"));
    EXPECT_FALSE(screen->handleKey(down(Qt::Key_Left)));
    EXPECT_FALSE(screen->sourcesColumnActive());
    // OK ends the editing, after which Left belongs to the columns again.
    keys(QStringLiteral("OK Left"));
    EXPECT_TRUE(screen->sourcesColumnActive());
    // Three Downs lead from the name to the password at index 3, and the Down further on reaches
    // Save at index 4. The server input is passed and stays empty, which the save then reports.
    keys(QStringLiteral("Right Down×3 OK"));
    type(QStringLiteral("u"));
    keys(QStringLiteral("Down OK"));
    ASSERT_TRUE(settle([this] { return screen->hasMessage(); }));
    EXPECT_EQ(screen->message(), QStringLiteral("Server URL cannot be empty."));
    keys(QStringLiteral("Up"));
    EXPECT_TRUE(screen->hasMessage()) << "moving in the fields keeps the message";
    keys(QStringLiteral("Left Down"));
    EXPECT_FALSE(screen->hasMessage()) << "changing the kind clears it";
    EXPECT_EQ(screen->inputText(PlaylistInput::name), QStringLiteral("Panel")) << "and keeps the texts";
    keys(QStringLiteral("Back"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    // Changing the kind kept the name; leaving the form drops it.
    EXPECT_EQ(screen->inputText(PlaylistInput::name), QString());
}

TEST_F(PlaylistManagerScreenTest, PositionFunctionsPerMode)
{
    // count covers the inputs and the two buttons, so save is count - 2 and cancel is count - 1:
    // the four inputs of Xtream give 6, 4 and 5. A mode without inputs has count 0 and -1 for both
    // positions.
    struct Row {
        PlaylistFormMode mode;
        int count, save, cancel;
    };
    const Row rows[] = {{PlaylistFormMode::m3u, 4, 2, 3},       {PlaylistFormMode::xtream, 6, 4, 5},
                        {PlaylistFormMode::xmltv, 4, 2, 3},     {PlaylistFormMode::hdhomerun, 4, 2, 3},
                        {PlaylistFormMode::jellyfin, 6, 4, 5},  {PlaylistFormMode::emby, 6, 4, 5},
                        {PlaylistFormMode::plex, 5, 3, 4},      {PlaylistFormMode::providerCode, 0, -1, -1}};
    for (const Row &row : rows) {
        EXPECT_EQ(fieldCountForMode(row.mode), row.count) << playlistFormModeText(row.mode).toStdString();
        EXPECT_EQ(saveIndexForMode(row.mode), row.save) << playlistFormModeText(row.mode).toStdString();
        EXPECT_EQ(cancelIndexForMode(row.mode), row.cancel) << playlistFormModeText(row.mode).toStdString();
    }
    EXPECT_EQ(fieldsForMode(PlaylistFormMode::plex)[2].label, QStringLiteral("PLEX TOKEN"));
    EXPECT_EQ(playlistFormModeText(PlaylistFormMode::providerCode), QStringLiteral("PlaylistFormMode.providerCode"));
    // The enumerator needs its underscore because delete is a C++ keyword; the text leaves it out.
    EXPECT_EQ(playlistActionText(PlaylistAction::delete_), QStringLiteral("PlaylistAction.delete"));
}

// Needs no page, so it runs without the fixture. ASCII has its punctuation in four runs of 15, 7,
// 6 and 4 characters, which makes the 32.
TEST(PlaylistKeyboardSymbols, ThePrintableAsciiPunctuationInCodeOrder)
{
    EXPECT_EQ(playlistKeyboardSymbols().join(QString()),
              QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    EXPECT_EQ(playlistKeyboardSymbols().size(), 32);
}

TEST_F(PlaylistManagerScreenTest, StalkerAndXmltvEntriesEditInTheirForms)
{
    PlaylistSource stalker = stored(QStringLiteral("S"), PlaylistType::stalker, QStringLiteral("http://mag.test/c/"));
    PlaylistSource guide = stored(QStringLiteral("G"), PlaylistType::xmltv, QStringLiteral("https://g.test/a.xml"));
    guide.epgUrl = QStringLiteral("https://g.test/a.xml");
    start({stalker, guide});
    keys(QStringLiteral("Down OK OK"));
    EXPECT_EQ(screen->formTitle(), QStringLiteral("Edit Source"));
    EXPECT_EQ(screen->currentFormModeLabel(), QStringLiteral("M3U URL"));
    EXPECT_EQ(screen->inputText(PlaylistInput::address), QStringLiteral("http://mag.test/c/"));
    // Two Downs from the name reach Save at index 2. A Stalker entry is edited in the M3U form, so
    // saving it without a change still stores it as an M3U list.
    keys(QStringLiteral("Down Down OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    EXPECT_EQ(storedList()[0].type, PlaylistType::m3u);

    // After an edit the focus stays on the row, here 1, so one Down reaches the guide's row; after
    // an add it would be back at 0.
    keys(QStringLiteral("Down OK OK"));
    EXPECT_EQ(screen->currentFormModeLabel(), QStringLiteral("XMLTV EPG"));
    EXPECT_EQ(screen->inputText(PlaylistInput::guide), QStringLiteral("https://g.test/a.xml"));
    keys(QStringLiteral("Down Down OK"));
    ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
    EXPECT_EQ(storedList()[1].epgUrl, QStringLiteral("https://g.test/a.xml"));
}

TEST_F(PlaylistManagerScreenTest, ActionPanelRowsAndProtectedDelete)
{
    PlaylistSource off = m3u("B", false);
    start({FreeCatalogSeeder::seededEntry(true), off});
    keys(QStringLiteral("Down OK"));
    EXPECT_EQ(screen->actionFocus(), 0);
    const QVariantList rows = screen->actionRows();
    ASSERT_EQ(rows.size(), 5);
    // The label names the opposite of the present state: Disable for the enabled entry here,
    // Enable for B further down.
    EXPECT_EQ(rows[1].toMap()[QStringLiteral("label")].toString(), QStringLiteral("Disable"));
    EXPECT_TRUE(rows[2].toMap()[QStringLiteral("disabled")].toBool());
    EXPECT_EQ(rows[2].toMap()[QStringLiteral("secondLine")].toString(), QStringLiteral("Already the default"));
    EXPECT_TRUE(rows[3].toMap()[QStringLiteral("disabled")].toBool());
    EXPECT_EQ(rows[3].toMap()[QStringLiteral("secondLine")].toString(), QStringLiteral("Content included in TESK Player"));
    screen->tapAction(3);
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::action) << "a disabled row ignores taps";
    // The keys do reach the disabled Delete row, and OK there closes the panel where the tap left
    // it open. Either way both sources stay.
    keys(QStringLiteral("Down×3 OK"));
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    settled();
    EXPECT_EQ(storedList().size(), 2);
    EXPECT_TRUE(loader->calls.isEmpty());
    keys(QStringLiteral("Down OK"));
    EXPECT_EQ(screen->actionRows()[1].toMap()[QStringLiteral("label")].toString(), QStringLiteral("Enable"));
    EXPECT_FALSE(screen->actionRows()[1].toMap()[QStringLiteral("disabled")].toBool());
}

// Whatever its kind, a list that a save makes active is switched to (its own user
// lists, index and guide); a save that leaves the active list as it was refreshes it.
TEST_F(PlaylistManagerScreenTest, ASaveThatChangesTheActiveListSwitchesToIt)
{
    using In = PlaylistInput;
    // A kind of source with the inputs that are filled in before it is saved.
    struct Case {
        PlaylistFormMode mode;
        QList<QPair<In, QString>> inputs;
    };
    const QList<Case> cases{
            {PlaylistFormMode::m3u, {{In::name, "Lista"}, {In::address, "http://lists.test/a.m3u"}}},
            {PlaylistFormMode::xtream,
             {{In::name, "Panel"}, {In::server, "http://panel.test:8080"}, {In::user, "u"}, {In::password, "p"}}},
            {PlaylistFormMode::hdhomerun, {{In::name, "Tuner"}, {In::address, "http://tuner.test"}}},
            {PlaylistFormMode::jellyfin,
             {{In::name, "Jelly"}, {In::server, "http://jelly.test:8096"}, {In::user, "u"}, {In::password, "p"}}},
            {PlaylistFormMode::emby,
             {{In::name, "Emby"}, {In::server, "http://emby.test:8096"}, {In::user, "u"}, {In::password, "p"}}},
            {PlaylistFormMode::plex, {{In::name, "Plex"}, {In::server, "http://plex.test:32400"}, {In::password, "t"}}},
    };
    loader->activeFromStore = true;
    const QStringList switched{QStringLiteral("currentActiveSourceId"), QStringLiteral("currentActiveSourceId"),
                               QStringLiteral("switch")};
    for (const Case &c : cases) {
        SCOPED_TRACE(playlistFormModeText(c.mode).toStdString());
        // Rewrites the store with the seeded entry alone, so the added list is at index 1 in each
        // case.
        start({FreeCatalogSeeder::seededEntry(true)});
        loader->calls.clear();
        keys(QStringLiteral("OK")); // the add button
        ASSERT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
        // The enum's value is used as the place in the list of kinds, so the two orders have to
        // match.
        screen->tapType(int(c.mode));
        for (const auto &[input, text] : c.inputs)
            screen->setInputText(input, text);
        screen->tapSave();
        ASSERT_TRUE(settle([this] { return loader->calls.size() == 3; })) << screen->message().toStdString();
        EXPECT_EQ(loader->calls, switched);
        const PlaylistSourceList list = storedList();
        ASSERT_EQ(list.size(), 2);
        EXPECT_TRUE(list[1].isDefault);
        // Media servers and tuners: the row says their content is not shown yet.
        const bool listed = c.mode != PlaylistFormMode::m3u && c.mode != PlaylistFormMode::xtream;
        EXPECT_EQ(screen->rows()[1].toMap()[QStringLiteral("note")].toString(),
                  listed ? QStringLiteral("El servicio lista su contenido, pero aún no se muestra ni se reproduce") : QString());

        // Renaming it keeps it active: a refresh.
        loader->calls.clear();
        ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
        // Taps count the rows from 0, unlike listFocus(), so 1 is the added list and not the
        // seeded one.
        screen->tapRow(1);
        ASSERT_EQ(screen->mode(), PlaylistManagerScreen::Mode::action);
        screen->tapAction(0); // "Editar lista"
        ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::form; }));
        screen->setInputText(In::name, QStringLiteral("Renamed"));
        screen->tapSave();
        ASSERT_TRUE(settle([this] { return loader->calls.size() == 3; })) << screen->message().toStdString();
        // The active source is the same before and after the rename, so the third call is a
        // refresh and not a switch.
        EXPECT_EQ(loader->calls.last(), QStringLiteral("refresh"));
        EXPECT_EQ(storedList()[1].name, QStringLiteral("Renamed"));

        // A new address: the guide found for the old one is forgotten before the refresh
        // (a rename kept it).
        loader->calls.clear();
        ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
        screen->tapRow(1);
        screen->tapAction(0);
        ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::form; }));
        // M3U and HDHomeRun take their address in the address input, the other kinds of this test
        // in the server input.
        const bool byAddress = c.mode == PlaylistFormMode::m3u || c.mode == PlaylistFormMode::hdhomerun;
        screen->setInputText(byAddress ? In::address : In::server, QStringLiteral("http://moved.test:9000/b"));
        screen->tapSave();
        ASSERT_TRUE(settle([this] { return loader->calls.size() == 4; })) << screen->message().toStdString();
        // The guide is forgotten between the first question for the active source and the second,
        // which makes four calls instead of three. The id is read from the store because the test
        // did not choose it.
        const QStringList forgotThenRefreshed{QStringLiteral("currentActiveSourceId"),
                                              QStringLiteral("forgetGuide(") + storedList()[1].id + u')',
                                              QStringLiteral("currentActiveSourceId"), QStringLiteral("refresh")};
        EXPECT_EQ(loader->calls, forgotThenRefreshed);

        // A new typed guide address: the cached guide of the old one is forgotten too.
        if (c.mode == PlaylistFormMode::m3u || c.mode == PlaylistFormMode::xtream) {
            loader->calls.clear();
            ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::list; }));
            screen->tapRow(1);
            screen->tapAction(0);
            ASSERT_TRUE(settle([this] { return screen->mode() == PlaylistManagerScreen::Mode::form; }));
            screen->setInputText(In::guide, QStringLiteral("http://guide.test/new.xml"));
            screen->tapSave();
            ASSERT_TRUE(settle([this] { return loader->calls.size() == 4; })) << screen->message().toStdString();
            // A changed guide address leads to the same four calls as a moved source, although the
            // source's own address stays as it was.
            EXPECT_EQ(loader->calls, forgotThenRefreshed);
            EXPECT_EQ(storedList()[1].epgUrl, QStringLiteral("http://guide.test/new.xml"));
        }
        screen.reset();
    }
}

TEST_F(PlaylistManagerScreenTest, OpenAddOnStartAndSaveAfterClosing)
{
    start({}, true);
    // The wish to open the form waits for the first frame; until then the list is shown.
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::list);
    screen->firstFrameShown();
    EXPECT_EQ(screen->mode(), PlaylistManagerScreen::Mode::form);
    keys(QStringLiteral("Right OK"));
    type(QStringLiteral("Late"));
    keys(QStringLiteral("Down OK"));
    type(QStringLiteral("http://host.test/late.m3u"));
    keys(QStringLiteral("Down"));
    // The page is closed with the focus on Save but before OK, so the whole save runs on a closed
    // page.
    screen->markClosed();
    keys(QStringLiteral("OK"));
    // The list is stored all the same. What falls away is the contact with the loader, including
    // the questions for the active source that other saves make.
    ASSERT_TRUE(settle([this] { return storedList().size() == 1; }));
    settled();
    EXPECT_TRUE(loader->calls.isEmpty()) << "a save after the page closed requests no refresh";
}

} // namespace
