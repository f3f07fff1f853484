// The real program in a real window (run under xvfb-run): it starts, shows the terms
// gate once drawn, takes keys, stores the acceptance and closes cleanly.
#include "support/window/keyring_sources.h"
#include "support/window/player_session.h"

#include "platform/json/json.h"
#include "platform/storage/keychain_secure_store.h"
#include "support/loopback_server.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tesk::testing {
namespace {

constexpr QRgb kAccent = 0xFF00C8FF;
constexpr QRgb kShellAccent = 0xFF1E88E5;
constexpr QRgb kAcceptGreen = 0xFF2E7D32;
constexpr QRgb kExitRed = 0xFFE53935;
constexpr QRgb kPanel = 0xFF121623;

// Waits until the window shows a picture for which `ready` holds; the last picture.
// 30 s by default: on two processors shared with busy neighbours a start took more than
// 10 s to its terms gate, the first picture of every test here.
QImage waitForPicture(PlayerSession &session, const std::function<bool(const QImage &)> &ready, int timeoutMs = 30000)
{
    return session.waitForPicture(ready, timeoutMs);
}

// The band of the window that holds the two buttons.
QRect buttonBand(const QImage &picture)
{
    return QRect(0, picture.height() - 110, picture.width(), 80);
}

bool showsAcceptFocused(const QImage &picture)
{
    return pixelShare(picture, buttonBand(picture), [](QRgb p) { return nearColour(p, kAcceptGreen, 12); }) > 0.03;
}

TEST(PlayerWindow, TermsGateAppearsAfterTheFirstFrameAndKeysAcceptIt)
{
    PlayerSession session;
    ASSERT_TRUE(session.start()) << qPrintable(PlayerSession::stagedProgram());
    ASSERT_NE(session.waitForWindow(), 0u) << qPrintable(session.output());
    ASSERT_TRUE(session.waitForOutput(QStringLiteral("[Tesk][Runner] first frame drawn; window revealed")))
            << qPrintable(session.output());
    EXPECT_EQ(session.windowGeometry(), QRect(10, 10, 1280, 720));
    EXPECT_TRUE(QTest::qWaitFor([&session] { return session.windowOpacity() == 1.0; }, 3000))
            << "the window stayed transparent after its first frame: " << session.windowOpacity();

    const QImage terms = waitForPicture(session, showsAcceptFocused);
    PlayerSession::save(terms, QStringLiteral("terms_gate"));
    ASSERT_EQ(terms.size(), QSize(1280, 720));
    ASSERT_TRUE(showsAcceptFocused(terms)) << "no focused Accept button";

    // Title row: the accent gavel and the white bold title, at the top left margin.
    EXPECT_GT(pixelShare(terms, QRect(56, 36, 28, 28), [](QRgb p) { return nearColour(p, kAccent, 40); }), 0.03);
    EXPECT_GT(pixelShare(terms, QRect(100, 30, 560, 40), isLightText), 0.05);
    EXPECT_EQ(pixelShare(terms, QRect(760, 30, 460, 40), isLightText), 0) << "the title is longer than expected";
    // The version line under it, in dim grey.
    EXPECT_GT(pixelShare(terms, QRect(56, 76, 200, 16), [](QRgb p) { return qGray(p) > 60 && qGray(p) < 160; }), 0.03);
    // The text panel fills the middle: its colour, the accent "ESPAÑOL" label and lines of text.
    EXPECT_GT(pixelShare(terms, QRect(60, 110, 1160, 480), [](QRgb p) { return nearColour(p, kPanel, 6); }), 0.6);
    EXPECT_GT(pixelShare(terms, QRect(78, 125, 80, 16), [](QRgb p) { return nearColour(p, kAccent, 60); }), 0.05);
    EXPECT_GT(pixelShare(terms, QRect(78, 150, 1100, 400), [](QRgb p) { return qGray(p) > 120; }), 0.03);
    // No red filled button while Accept has the focus; the hint at the bottom.
    EXPECT_LT(pixelShare(terms, buttonBand(terms), [](QRgb p) { return nearColour(p, kExitRed, 12); }), 0.001);
    EXPECT_GT(pixelShare(terms, QRect(480, 684, 320, 20), [](QRgb p) { return qGray(p) > 50; }), 0.02);

    // Left moves the focus to Exit: the red fill appears, the green one goes.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Left")}));
    auto showsExitFocused = [](const QImage &p) {
        return pixelShare(p, buttonBand(p), [](QRgb q) { return nearColour(q, kExitRed, 12); }) > 0.03;
    };
    const QImage exitFocused = waitForPicture(session, showsExitFocused);
    EXPECT_TRUE(showsExitFocused(exitFocused));
    EXPECT_FALSE(showsAcceptFocused(exitFocused));
    PlayerSession::save(exitFocused, QStringLiteral("terms_gate_exit_focused"));

    // Right and OK accept: the terms give way to the shell.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Return")}));
    // The shell, once the profile greeting laid over it at its start has gone.
    // (The greeting fades out over the shell: the picture is taken once the menu
    // cursor's bar shows in its own colour.)
    const QImage shell = waitForPicture(session, [](const QImage &p) {
        return pixelShare(p, QRect(0, 0, p.width(), p.height()), [](QRgb q) { return nearColour(q, kPanel, 4); }) < 0.01
               && pixelShare(p, QRect(30, 0, 70, 720), isLightText) > 0.003
               && pixelShare(p, QRect(4, 0, 3, 720), [](QRgb q) { return nearColour(q, kShellAccent, 40); }) > 0.02;
    });
    PlayerSession::save(shell, QStringLiteral("after_terms"));
    EXPECT_LT(pixelShare(shell, buttonBand(shell), [](QRgb p) { return nearColour(p, kAcceptGreen, 12); }), 0.001);
    // The shell: the expanded sidebar with its labels and the accent bar of the menu
    // cursor 4 px from the left edge.
    EXPECT_GT(pixelShare(shell, QRect(30, 0, 70, 720), isLightText), 0.003) << "no sidebar labels";
    EXPECT_GT(pixelShare(shell, QRect(4, 0, 3, 720), [](QRgb p) { return nearColour(p, kShellAccent, 40); }), 0.02)
            << "no cursor bar in the sidebar";

    // The answer is in the preference file, which the program writes behind its
    // changes and completes before it exits.
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
    QFile prefs(session.preferencesFile());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly)) << qPrintable(session.preferencesFile());
    const auto stored = json::parse(prefs.readAll());
    ASSERT_TRUE(stored && stored->is_object());
    EXPECT_EQ(json::optInteger(*stored, "tesk.tc.accepted_version"), 1);
    const QString acceptedAt = json::optString(*stored, "tesk.tc.accepted_at").value_or(QString());
    EXPECT_TRUE(acceptedAt.endsWith(QLatin1Char('Z'))) << qPrintable(acceptedAt);
}

TEST(PlayerWindow, OnA144DpiScreenTheWindowIsScaled)
{
    ASSERT_TRUE(PlayerSession::setDisplayDpi(144));
    struct RestoreDpi {
        ~RestoreDpi() { PlayerSession::setDisplayDpi(0); }
    } restore;
    PlayerSession session;
    ASSERT_TRUE(session.start());
    ASSERT_NE(session.waitForWindow(), 0u);
    EXPECT_EQ(session.windowGeometry(), QRect(15, 15, 1920, 1080));
    const QImage terms = waitForPicture(session, showsAcceptFocused);
    PlayerSession::save(terms, QStringLiteral("terms_gate_144dpi"));
    EXPECT_TRUE(showsAcceptFocused(terms));
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(PlayerWindow, AcceptedTermsOpenTheShellAtOnce)
{
    PlayerSession session;
    QDir().mkpath(QFileInfo(session.preferencesFile()).path());
    QFile prefs(session.preferencesFile());
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"tesk.tc.accepted_version": 1})");
    prefs.close();

    ASSERT_TRUE(session.start());
    ASSERT_NE(session.waitForWindow(), 0u);
    const QImage shell = waitForPicture(session, [](const QImage &p) {
        return pixelShare(p, QRect(440, 320, 400, 80), isLightText) > 0.05;
    });
    EXPECT_EQ(pixelShare(shell, buttonBand(shell), [](QRgb p) { return nearColour(p, kAcceptGreen, 12); }), 0);
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0);
}

TEST(PlayerWindow, ExitOnTheTermsEndsTheProgramWithZero)
{
    PlayerSession session;
    ASSERT_TRUE(session.start());
    ASSERT_NE(session.waitForWindow(), 0u);
    waitForPicture(session, showsAcceptFocused);
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Left"), QStringLiteral("Return")}));
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
    EXPECT_FALSE(QFile::exists(session.preferencesFile()) && QFile(session.preferencesFile()).size() > 2
                 && session.output().contains(QStringLiteral("accepted")));
}

constexpr QRgb kFocusBlue = 0xFF3B82F6;
constexpr QRgb kEnabledGreen = 0xFF22C55E;

int occurrences(PlayerSession &session, const QString &text)
{
    return int(session.output().count(text));
}

// Opens the settings section (the menu's last entry) from the shell. A menu rebuilt
// while the keys travel can move the cursor: then the keys are given again.
bool openSettings(PlayerSession &session)
{
    const QString settingsOpened = QStringLiteral("tipo=settings");
    for (int attempt = 0; attempt < 3 && occurrences(session, settingsOpened) == 0; ++attempt) {
        QStringList keys{QStringLiteral("Left")};
        for (int i = 0; i < 12; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Right");
        if (!session.sendKeys(keys))
            return false;
        session.waitForOutput(settingsOpened, 3000);
    }
    return occurrences(session, settingsOpened) > 0;
}

// The add form: the focused kind ("M3U URL") outlined in the kinds column, no outlined
// button across the page as in the list.
bool showsAddForm(const QImage &p)
{
    return pixelShare(p, QRect(32, 100, 210, 50), [](QRgb q) { return nearColour(q, kFocusBlue, 30); }) > 0.02
           && pixelShare(p, QRect(600, 110, 600, 70), [](QRgb q) { return nearColour(q, kFocusBlue, 30); }) == 0;
}

// The manager's list with a second, enabled source: the green dot of its row's tile.
bool listsASecondSource(const QImage &p)
{
    return !showsAddForm(p)
           && pixelShare(p, QRect(70, 286, 16, 16), [](QRgb q) { return nearColour(q, kEnabledGreen, 30); }) > 0.1;
}

// The playlist manager with the remote alone: from the settings section the add form,
// the name typed on the on-screen keyboard, the address on a real keyboard, Save. The
// list is downloaded once, indexed under the hash of its text with the packaged free
// catalogue's lines, and listed on the page.
TEST(PlayerWindow, AListAddedInThePlaylistManagerIsDownloadedOnceIndexedAndListed)
{
    const QByteArray body = "#EXTM3U\n"
                            "#EXTINF:-1 group-title=\"Noticias\",Canal Uno\nhttp://127.0.0.1:9/uno.ts\n"
                            "#EXTINF:-1 group-title=\"Deportes\",Canal Dos\nhttp://127.0.0.1:9/dos.ts\n"
                            "#EXTINF:-1 group-title=\"Musica\",Canal Tres\nhttp://127.0.0.1:9/tres.ts\n";
    LoopbackServer host;
    host.on("GET", QStringLiteral("/list.m3u"), Reply::text(body));

    PlayerSession session;
    ASSERT_TRUE(session.start());
    ASSERT_NE(session.waitForWindow(), 0u);
    ASSERT_TRUE(showsAcceptFocused(waitForPicture(session, showsAcceptFocused)));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Return")}));
    // The free catalogue is indexed once the terms are accepted; the menu is rebuilt from it.
    if (!session.waitForOutput(QStringLiteral("LazyIndex ready"), 60000)) {
        PlayerSession::save(session.grab(), QStringLiteral("playlist_manager_no_catalogue"));
        FAIL() << qPrintable(session.output());
    }

    ASSERT_TRUE(openSettings(session)) << qPrintable(session.output());

    // "Añadir lista" is the first card of "Mis listas", the second category: OK opens
    // the manager on its add form.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Return")}));
    const QImage form = waitForPicture(session, showsAddForm, 20000);
    PlayerSession::save(form, QStringLiteral("playlist_manager_add_form"));
    ASSERT_TRUE(showsAddForm(form)) << qPrintable(session.output());

    // Name: "abc" on the keyboard's keys (row 1 from "a"), then down to its function row
    // (entered at the column's key, "&¢") and right to "✓".
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Right"), QStringLiteral("Return"), QStringLiteral("Down"),
                                  QStringLiteral("Return"), QStringLiteral("Right"), QStringLiteral("Return"),
                                  QStringLiteral("Right"), QStringLiteral("Return"), QStringLiteral("Down"),
                                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                                  QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                                  QStringLiteral("Return")}));
    // Address: typed on a real keyboard into the same keyboard; Back ends the editing.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Return")}));
    const QString address = host.baseUrl() + QStringLiteral("/list.m3u");
    ASSERT_TRUE(session.typeText(address));
    const int readyBefore = occurrences(session, QStringLiteral("LazyIndex ready"));
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape"), QStringLiteral("Down"), QStringLiteral("Return")}));

    ASSERT_TRUE(host.waitForRequest([](const RecordedRequest &r) { return r.path == QLatin1String("/list.m3u"); },
                                    std::chrono::seconds(30)))
            << qPrintable(session.output());
    ASSERT_TRUE(QTest::qWaitFor(
            [&] { return occurrences(session, QStringLiteral("LazyIndex ready")) > readyBefore; }, 30000))
            << qPrintable(session.output());
    const QImage listed = waitForPicture(session, listsASecondSource, 20000);
    PlayerSession::save(listed, QStringLiteral("playlist_manager_added"));
    EXPECT_TRUE(listsASecondSource(listed));
    // Stored in the keyring as typed: the keyboard's name and the address.
    KeychainSecureStore keyring;
    const SecureStoreResult stored = tesk::testing::waitFor(keyring.read(QStringLiteral("tesk_playlists_v2")));
    ASSERT_TRUE(stored.ok());
    const QJsonArray sources = QJsonDocument::fromJson(stored.value.toUtf8()).array();
    ASSERT_EQ(sources.size(), 2) << qPrintable(stored.value);
    const QJsonObject added = sources[1].toObject();
    EXPECT_EQ(added[QStringLiteral("name")].toString(), QStringLiteral("abc"));
    EXPECT_EQ(added[QStringLiteral("source")].toString(), address);
    EXPECT_EQ(added[QStringLiteral("type")].toString(), QStringLiteral("m3u"));
    EXPECT_TRUE(added[QStringLiteral("isDefault")].toBool());

    // The index is stored under the hash of the list with the packaged catalogue's lines
    // (its header left out) appended after a line break.
    QFile packaged(QStringLiteral(TESK_SOURCE_DIR "/../assets/catalog/tesk_free.m3u"));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    QByteArrayList lines = packaged.readAll().split('\n');
    lines.removeIf([](const QByteArray &line) { return line.trimmed().startsWith("#EXTM3U"); });
    const QByteArray indexed = body + '\n' + lines.join('\n');
    const QString manifest = QStringLiteral("tesk_manifest_v2_")
                             + QString::fromLatin1(QCryptographicHash::hash(indexed, QCryptographicHash::Sha1).toHex())
                             + QStringLiteral(".json");
    QStringList found;
    QDirIterator files(session.homeFolder(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next().section(QLatin1Char('/'), -1);
    EXPECT_TRUE(found.contains(manifest)) << qPrintable(manifest) << " not among " << qPrintable(found.join(u' '));

    // Back leaves the manager; the list was asked for once.
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Escape")}));
    EXPECT_EQ(host.requestsTo(QStringLiteral("/list.m3u")).size(), 1);
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
}

QStringList filesUnder(const QString &folder)
{
    QStringList names;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        names << files.next().mid(folder.size() + 1);
    names.sort();
    return names;
}

// Rows of the library mirror (sqlite3 on the program's own database); -1 when unreadable.
int mirrorRows(const QString &database)
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT (SELECT COUNT(*) FROM catalog_meta) + "
                                                                      "(SELECT COUNT(*) FROM catalog_items);")});
    if (!sqlite.waitForFinished(20000) || sqlite.exitCode() != 0)
        return -1;
    return sqlite.readAllStandardOutput().trimmed().toInt();
}

// The cache page from the settings, by keys: "Limpiar todo el caché" empties the four
// caches of the program (a playlist snapshot with its mirror rows, metadata records, the
// image stores, a guide, all left by an earlier run) and nothing else.
TEST(PlayerWindow, ClearingEveryCacheFromTheSettingsLeavesTheOtherStores)
{
    // A fresh start: the program seeds and loads only its free catalogue.
    const KeyringSourcesKept setAside(KeyringSourcesKept::During::setAside);
    PlayerSession session;
    const QString data = session.homeFolder() + QStringLiteral("/data/tesk/tesk_player/tesk_cache");
    const QString cache = session.homeFolder() + QStringLiteral("/cache/tesk/tesk_player");
    const auto place = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const QStringList images{QStringLiteral("images/tesk_posters_v1/a1.img"), QStringLiteral("images/tesk_logos_v1/b2.img"),
                             QStringLiteral("tesk_posters/c3.img"), QStringLiteral("tesk_backdrops/d4.img"),
                             QStringLiteral("tesk_logos/e5.img"), QStringLiteral("tesk_radio/f6.img"),
                             QStringLiteral("tesk_games/g7.img"), QStringLiteral("tesk_tmdb_cache/heat_1995.json")};
    for (const QString &name : images)
        ASSERT_TRUE(place(cache + QLatin1Char('/') + name, "placed"));
    ASSERT_TRUE(place(data + QStringLiteral("/playlists/old.json"), "{}"));
    ASSERT_TRUE(place(data + QStringLiteral("/playlists/old_preview.json"), "{}"));
    ASSERT_TRUE(place(data + QStringLiteral("/epg/old.json"), "{}"));
    ASSERT_TRUE(place(session.preferencesFile(),
                      R"({"tesk.tc.accepted_version": 1, "playlist_v3_old": "{}", "epg_v1_old": 1700000000000,
                          "meta_v1_old": "{}", "tesk_use_24h": false})"));
    // The library mirror with the snapshot's rows, as the program creates it.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {data + QStringLiteral("/tesk_catalog_v1.db"),
                  QStringLiteral("CREATE TABLE catalog_meta (source_id TEXT PRIMARY KEY, content_hash TEXT NOT NULL, "
                                 "updated_at INTEGER NOT NULL);"
                                 "CREATE TABLE catalog_groups (source_id TEXT NOT NULL, kind TEXT NOT NULL, group_id TEXT "
                                 "NOT NULL, title TEXT NOT NULL, subtitle TEXT NOT NULL DEFAULT '', sort_order INTEGER NOT "
                                 "NULL, PRIMARY KEY (source_id, kind, group_id));"
                                 "CREATE TABLE catalog_items (source_id TEXT NOT NULL, group_id TEXT NOT NULL, item_id TEXT "
                                 "NOT NULL, sort_order INTEGER NOT NULL, payload TEXT NOT NULL, PRIMARY KEY (source_id, "
                                 "group_id, item_id));"
                                 "CREATE INDEX idx_groups_source_kind ON catalog_groups(source_id, kind, sort_order);"
                                 "CREATE INDEX idx_items_source_group ON catalog_items(source_id, group_id, sort_order);"
                                 "INSERT INTO catalog_meta VALUES ('old', 'h', 1);"
                                 "INSERT INTO catalog_groups VALUES ('old', 'ch', 'g', 'Grupo', '', 0);"
                                 "INSERT INTO catalog_items VALUES ('old', 'g', 'i', 0, '{}');"
                                 "PRAGMA user_version = 1;")});
    ASSERT_TRUE(sqlite.waitForFinished(20000) && sqlite.exitCode() == 0) << sqlite.readAllStandardError().constData();
    ASSERT_EQ(mirrorRows(data + QStringLiteral("/tesk_catalog_v1.db")), 2);

    ASSERT_TRUE(session.start());
    ASSERT_NE(session.waitForWindow(), 0u);
    ASSERT_TRUE(session.waitForOutput(QStringLiteral("LazyIndex ready"), 60000)) << qPrintable(session.output());
    // The index's stored manifest, wherever the program keeps it.
    const QString home = session.homeFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filesUnder(home).filter(QStringLiteral("tesk_manifest_v2_")).isEmpty(); },
                                30000))
            << qPrintable(filesUnder(home).join(u' '));
    const QStringList indexFiles = filesUnder(home).filter(QStringLiteral("tesk_manifest_v2_"));
    // The catalogue store, which the index writes its films into a few seconds later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(data + QStringLiteral("/tesk_catalog_sql_v7.db")); }, 30000))
            << qPrintable(filesUnder(data).join(u' '));
    ASSERT_TRUE(openSettings(session)) << qPrintable(session.output());
    // "Avanzado", "Caché y almacenamiento".
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                  QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down"),
                                  QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    // The cache page: its first row framed in the accent at the page's left edge.
    const auto framed = [](const QImage &p) {
        return pixelShare(p, QRect(44, 150, 12, 300), [](QRgb q) { return nearColour(q, kShellAccent, 20); }) > 0.02;
    };
    const QImage page = waitForPicture(session, framed, 20000);
    PlayerSession::save(page, QStringLiteral("settings_cache_page"));
    ASSERT_TRUE(framed(page)) << qPrintable(session.output());
    // "Limpiar todo el caché".
    ASSERT_TRUE(session.sendKeys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                  QStringLiteral("Down"), QStringLiteral("Return")}));

    const auto storedKeys = [&] {
        QFile prefs(session.preferencesFile());
        return prefs.open(QIODevice::ReadOnly) ? prefs.readAll() : QByteArray();
    };
    const auto cleared = [&] {
        const QStringList left = filesUnder(cache);
        for (const QString &name : images)
            if (left.contains(name))
                return false;
        const QByteArray stored = storedKeys();
        return !stored.isEmpty() && !stored.contains("\"playlist_v3_") && !stored.contains("\"epg_v1_") &&
               !stored.contains("\"meta_v1_");
    };
    ASSERT_TRUE(QTest::qWaitFor(cleared, 30000)) << qPrintable(filesUnder(cache).join(u' ')) << storedKeys().constData();
    EXPECT_EQ(filesUnder(data + QStringLiteral("/playlists")).filter(QStringLiteral(".json")), QStringList());
    EXPECT_EQ(filesUnder(data + QStringLiteral("/epg")), QStringList());
    EXPECT_EQ(mirrorRows(data + QStringLiteral("/tesk_catalog_v1.db")), 0);
    // The index, the catalogue store and the other keys stay.
    for (const QString &file : indexFiles)
        EXPECT_TRUE(QFile::exists(home + QLatin1Char('/') + file)) << qPrintable(file);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/tesk_catalog_sql_v7.db")));
    EXPECT_TRUE(storedKeys().contains("\"tesk_use_24h\""));
    EXPECT_TRUE(storedKeys().contains("\"tesk.tc.accepted_version\""));
    PlayerSession::save(session.grab(), QStringLiteral("settings_cache_cleared"));
    ASSERT_TRUE(session.requestClose());
    EXPECT_EQ(session.waitForExit(), 0) << qPrintable(session.output());
}

// A copy of the program beside a "data" folder holding `library` as app.so (or nothing).
int runWithoutApplication(const QString &library, QString *output)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("tesk_player"));
    EXPECT_TRUE(QFile::copy(PlayerSession::stagedProgram(), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!library.isEmpty()) {
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        EXPECT_TRUE(QFile::copy(library, dir.filePath(QStringLiteral("data/app.so"))));
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {});
    if (!process.waitForFinished(15000)) {
        process.kill();
        return -1;
    }
    *output = QString::fromUtf8(process.readAll());
    return process.exitCode();
}

TEST(PlayerWindow, WithoutTheApplicationLibraryOrItsEntryTheProgramExitsWithOne)
{
    QString output;
    EXPECT_EQ(runWithoutApplication(QString(), &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("cannot load the application library"))) << qPrintable(output);

    // A real library without the entry point: the zlib this test program has loaded.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    QString zlib;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.contains("/libz.so"))
            zlib = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
    ASSERT_FALSE(zlib.isEmpty());
    EXPECT_EQ(runWithoutApplication(zlib, &output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("no entry point"))) << qPrintable(output);
}

} // namespace
} // namespace tesk::testing
