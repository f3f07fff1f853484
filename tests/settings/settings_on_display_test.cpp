// The settings screen in a real window (Xvfb): texts read from the items, the colours of
// the focused cards, the loaded-content card against the index's manifest, and outside
// names shown as plain text.
#include "content/account/account_info.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/json/json.h"
#include "platform/preferences/preferences.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/tv_settings_list_page.h"
#include "playlist/index/lazy_playlist_index.h"
#include "settings/pages/account_settings_screen.h"
#include "settings/section/settings_body_panel.h"
#include "settings/settings_body_test_support.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "support/loopback_server.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::LoopbackServer;

namespace {

// Every item under `root`, delegates included.
void collect(QQuickItem *root, QList<QQuickItem *> &out)
{
    // Walks the visual tree, not the QObject tree, and puts a parent before its children. It
    // appends to the list without clearing it, so callers hand in an empty one.
    out << root;
    for (QQuickItem *child : root->childItems())
        collect(child, out);
}

// The first visible item named `name` under `root`.
QQuickItem *itemNamed(QQuickItem *root, const char *name)
{
    // The search is depth first and can return the root itself. Names such as settingsOptionTitle
    // occur in more than one card, so pass the card as root to read that card's own text. An item
    // inside a hidden parent counts as invisible and is passed over.
    QList<QQuickItem *> items;
    collect(root, items);
    for (QQuickItem *item : items)
        if (item->objectName() == QLatin1String(name) && item->isVisible())
            return item;
    // A missing item is an ordinary answer here; callers that go on to use the pointer assert it
    // first.
    return nullptr;
}

// A missing item gives a null string, which lets pumpUntil poll for text before the item exists.
// Null compares equal to empty, so this cannot tell a missing item from a blank one.
QString textOf(QQuickItem *root, const char *name)
{
    QQuickItem *item = itemNamed(root, name);
    return item ? item->property("text").toString() : QString();
}

// The colour at the middle of an item's left frame.
QRgb frameColour(QQuickWindow &window, QQuickItem *item)
{
    // One pixel in from the left edge lies on the frame, and half the height keeps clear of the
    // corners.
    const QPointF at = item->mapToScene(QPointF(1, item->height() / 2));
    const QImage picture = window.grabWindow();
    // The grabbed picture is measured in device pixels, the item in logical ones. At a ratio of 2
    // a window 1280 wide gives a picture 2560 wide, so a point at x 101 is read at pixel 202.
    const qreal scale = picture.width() / qreal(window.width());
    return picture.pixel(int(at.x() * scale), int(at.y() * scale));
}

// Gives a test its own preferences and an in-memory secret store. SecureStore is handed the
// address of a member, so TearDown has to take it back before the fixture is destroyed.
struct SettingsOnDisplay : ::testing::Test {
    tesk::testing::ScopedPreferences prefs;
    InMemorySecureStore secrets;

    void SetUp() override
    {
        // The skip leaves SetUp at once, so neither the locale nor the store is set and the test
        // body does not run. TearDown still does.
        if (!qEnvironmentVariableIsSet("TESK_REQUIRE_DISPLAY"))
            GTEST_SKIP() << "needs a display (run under Xvfb)";
        // The tests compare literal Spanish texts, so the locale has to be fixed before a screen
        // is built.
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
    }
    void TearDown() override { SecureStore::setInstance(nullptr); }
};

} // namespace

TEST_F(SettingsOnDisplay, CardsTextsFocusColoursAndTheLoadedContentCard)
{
    // Six channels and four films make the ten items the summary card must report. Both %1 marks
    // in a line take the same number.
    QString body = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 6; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Noticias\",Canal %1\nhttp://127.0.0.1:9/c%1.ts\n").arg(i);
    for (int i = 0; i < 4; ++i)
        body += QStringLiteral("#EXTINF:-1 group-title=\"Cine 2025\",Película %1 (2025)\nhttp://127.0.0.1:9/m%1.mp4\n").arg(i);
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    // The index is shared by the whole process and has to be filled before the screen is mounted.
    // The assertion after it also covers the later dereference of the manifest.
    tesk::testing::waitFor(index.loadFromString(body));
    ASSERT_TRUE(index.manifest().has_value());

    // Declared before the window so that it is destroyed after it; mount receives a bare pointer.
    const std::unique_ptr<TvNavController> nav = tesk::testing::settingsSectionNav();
    tesk::testing::BodyInWindow shown;
    // mount returns its error text, so an empty string means the view was built.
    ASSERT_EQ(shown.mount(viewUrl(u"Tesk.Settings", u"SettingsBody"), nav.get(), QVariant()), QString());
    QQuickItem *view = shown.view.get();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return textOf(view, "settingsCategoryTitle") == "Cuenta"; }));
    EXPECT_EQ(textOf(view, "settingsRailTitle"), "AJUSTES");

    // "Mis listas": the card of what the index holds, equal to its manifest.
    QTest::keyClick(&shown.window, Qt::Key_Down);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return textOf(view, "settingsSummaryTitle") == "Contenido cargado"; }));
    const PlaylistManifest manifest = *index.manifest();
    EXPECT_EQ(textOf(view, "settingsSummaryValue0"), QString::number(manifest.total) + QStringLiteral(" items"));
    // The line above ties the card to the index; this one pins the number itself, 6 + 4, so a
    // miscounted manifest fails too.
    EXPECT_EQ(textOf(view, "settingsSummaryValue0"), "10 items");
    EXPECT_EQ(textOf(view, "settingsSummaryValue1"), QString::number(index.manifestSectionCount(ContentSection::live)));
    EXPECT_EQ(textOf(view, "settingsSummaryValue2"), QString::number(index.manifestSectionCount(ContentSection::movies)));

    // Into the cards: the first is framed in the app accent.
    QTest::keyClick(&shown.window, Qt::Key_Right);
    QQuickItem *first = itemNamed(view, "settingsOption0");
    ASSERT_NE(first, nullptr);
    // Each poll grabs a new picture, since the frame changes colour only once a new frame is
    // drawn. The leading FF is full opacity.
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return frameColour(shown.window, first) == 0xFF1E88E5; }));
    EXPECT_EQ(textOf(first, "settingsOptionTitle"), "Añadir lista");

    // "Avanzado", the recordings card: framed in its own red.
    QTest::keyClick(&shown.window, Qt::Key_Left);
    // Left returns to the categories. Two steps down from the second one reach the fourth, and
    // Right enters its cards again.
    QTest::keyClick(&shown.window, Qt::Key_Down);
    QTest::keyClick(&shown.window, Qt::Key_Down);
    QTest::keyClick(&shown.window, Qt::Key_Right);
    // Five steps from card 0 end on settingsOption5.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&shown.window, Qt::Key_Down);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return textOf(view, "settingsCategoryTitle") == "Avanzado"; }));
    QQuickItem *recordings = itemNamed(view, "settingsOption5");
    ASSERT_NE(recordings, nullptr);
    EXPECT_EQ(textOf(recordings, "settingsOptionTitle"), "Grabaciones");
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return frameColour(shown.window, recordings) == 0xFFE53935; }));
    // The index outlives this test, so its pending writes are finished here and cannot run on into
    // the next one.
    tesk::testing::waitFor(index.waitForBackgroundWrites());
}

TEST_F(SettingsOnDisplay, AListNameWithMarkupShowsAsTextAndFetchesNothing)
{
    LoopbackServer images;
    // If the name were rendered as rich text, the image tag would make Qt ask this server for
    // x.png, and the server would record it.
    const QString name = QStringLiteral("<img src=\"%1/x.png\"> Mi lista").arg(images.baseUrl());
    AccountInfo info;
    info.playlistId = QStringLiteral("p1");
    info.playlistName = name;
    info.status = AccountStatus::active;
    // The extra hour keeps the time left above three full days while the test runs. With exactly
    // three days, the moments spent before the badge is built would already leave less.
    info.expiresAt = QDateTime::currentDateTime().addDays(3).addSecs(3600);
    // The account takes the stored route, as JSON under the preference key, so it must be written
    // before loadFromPrefs reads it.
    prefs->setString(QStringLiteral("tesk_accounts_v1"), QString::fromUtf8(json::dump(Json::array({info.toJson()}))));
    tesk::testing::waitFor(PlaylistAccountStore::instance().loadFromPrefs());

    // The accounts page and the expiry badge, each in a window.
    QQuickWindow window;
    // Declared before the two views, so they are destroyed while their engine still exists.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    TvSettingsListPage page(QStringLiteral("Cuentas IPTV"), QStringLiteral("dns"),
                            [] { return AccountSettingsScreen::rows(PlaylistAccountStore::instance().allAccounts()); });
    QQmlComponent listView(&engine, viewUrl(u"Tesk.Shell", u"TvSettingsListView"));
    // The controller is set during creation, so the bindings see it from the start. The page is
    // passed by address and has to outlive the list.
    std::unique_ptr<QQuickItem> list(qobject_cast<QQuickItem *>(
            listView.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue(&page)}})));
    ASSERT_TRUE(list) << qPrintable(listView.errorString());
    QQmlComponent badgeView(&engine, viewUrl(u"Tesk.Profiles", u"ExpiryNotificationBadgeView"));
    // The badge is given no properties; the account it shows has to be in the store already.
    std::unique_ptr<QQuickItem> badge(qobject_cast<QQuickItem *>(badgeView.create()));
    ASSERT_TRUE(badge) << qPrintable(badgeView.errorString());
    window.resize(1280, 720);
    // This sets the visual parent only. The unique_ptr still owns the item and destroys it before
    // the window goes.
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(1280, 600));
    badge->setParentItem(window.contentItem());
    badge->setY(640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Every text that holds the name holds it whole, as plain text.
    int found = 0;
    QList<QQuickItem *> items;
    collect(window.contentItem(), items);
    for (QQuickItem *text : items) {
        if (!text->inherits("QQuickText") || !text->property("text").toString().contains(QStringLiteral("<img")))
            continue;
        ++found;
        // With Qt's default, AutoText, a string that looks like markup would be rendered as rich
        // text.
        EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_TRUE(text->property("text").toString().endsWith(name));
    }
    // Without this count the loop would also pass if no item showed the name.
    EXPECT_EQ(found, 2); // the account row and the badge
    EXPECT_EQ(textOf(badge.get(), "expiryBadgeText"), "Lista caduca en 3 días");
    // Two more frames drawn: nothing was asked of the address.
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    window.update();
    ASSERT_TRUE(tesk::testing::pumpUntil([&] {
        // One update asks for one frame, and an idle scene does not redraw by itself, so the
        // request is repeated until the second frame is counted.
        if (frames.count() < 2)
            window.update();
        return frames.count() >= 2;
    }));
    EXPECT_TRUE(images.requests().isEmpty());
}
