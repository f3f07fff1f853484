// An Xtream Codes panel added on the playlist manager page by keys, against a real
// Secret Service (with-secret-service.sh): a second process finds it in the keyring;
// the preference file never holds the password, plain or percent-encoded.
#include "platform/storage/keychain_secure_store.h"
#include "platform/preferences/preferences.h"
#include "playlist_screens/playlist_manager_screen.h"
#include "playlist_screens/playlist_manager_test_support.h"
#include "support/log_capture.h"
#include "support/second_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

// Drives a PlaylistManagerScreen with key presses to add one Xtream panel, then looks for its
// password in two places: the flushed preference file, where it must be absent, and the keyring,
// read by a child process running the second test. The child gets the temporary directory from an
// environment variable and the expected password from a file in it. The global instances are
// installed before the screen is built and cleared while the objects they point to still exist.
const QString kManagerService = QStringLiteral("tesk_player_playlist_manager_integration_test");
const char *kDirVariable = "TESK_PLAYLIST_MANAGER_PHASE_DIR";

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PlaylistManagerKeyringIntegration, AnXtreamPanelAddedByKeysLivesOnlyInTheKeyring)
{
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";
    QTemporaryDir dir;
    // The fixed part holds characters that percent-encoding changes, so the plain and encoded
    // searches below look for different bytes: "pw+&#= ñ-" becomes "pw%2B%26%23%3D%20%C3%B1-". The
    // UUID makes the password unique to the run.
    const QString password = QStringLiteral("pw+&#= ñ-") + QUuid::createUuid().toString(QUuid::Id128);
    tesk::testing::LogCapture::registerSecret(password);
    QFile passwordFile(dir.filePath(QStringLiteral("password.txt")));
    ASSERT_TRUE(passwordFile.open(QIODevice::WriteOnly));
    passwordFile.write(password.toUtf8());
    // This file object lives until the test ends, so it is closed by hand to put the bytes on disk
    // for the child.
    passwordFile.close();

    const QString preferencesPath = dir.filePath(QStringLiteral("preferences.json"));
    Preferences preferences(preferencesPath);
    Preferences::setInstance(&preferences);
    KeychainSecureStore store(kManagerService);
    SecureStore::setInstance(&store);
    {
        PlaylistManagerScreen::Services services;
        services.provider = std::make_shared<ConfiguredPlaylists>(PlaylistService(LocalPlaylistRepository()));
        services.loader = std::make_shared<tesk::testing::LoaderRecorder>();
        PlaylistManagerScreen screen(std::move(services), false);
        ASSERT_TRUE(tesk::testing::settle([&] { return !screen.isLoading(); }));
        const auto key = [&](int qtKey) { screen.handleKey(KeyInput::classify(qtKey, true, false)); };
        // Expects a field already opened by Return, feeds it one UTF-16 unit at a time, and ends
        // the edit with another Return.
        const auto type = [&](const QString &text) {
            ASSERT_TRUE(screen.isEditingText());
            for (QChar c : text)
                screen.textTyped(QString(c));
            key(Qt::Key_Return);
        };
        // Xtream Login is the second kind; its fields: name, server, user, password, Save.
        key(Qt::Key_Return);
        // Down reaches the second kind, Return picks it, and the next Return opens the name field,
        // which type() requires. Each later field takes the same Down and Return; the last pair
        // presses Save.
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        type(QStringLiteral("Panel"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        type(QStringLiteral("http://panel.test:8080"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        type(QStringLiteral("user"));
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        type(password);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        // The test takes the return to list mode as the sign that the save is done; if it does not
        // come, the screen's message is printed.
        ASSERT_TRUE(tesk::testing::settle([&] { return screen.mode() == PlaylistManagerScreen::Mode::list; }))
                << screen.message().toStdString();
        ASSERT_EQ(screen.provider().playlists().size(), 1);
    }

    // The store writes its file behind its changes: the file is read once they landed.
    ASSERT_TRUE(tesk::testing::waitFor(preferences.flush()));
    const QByteArray stored = readAll(preferencesPath);
    EXPECT_FALSE(stored.contains(password.toUtf8()));
    EXPECT_FALSE(stored.contains(QUrl::toPercentEncoding(password)));
    EXPECT_FALSE(stored.contains(password.toUtf8().toPercentEncoding()));

    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("PlaylistManagerKeyringIntegration.SecondProcessReadsThePanel"),
                                                   kDirVariable, dir.path(), &output));
    EXPECT_FALSE(output.contains(password.toUtf8()));

    EXPECT_TRUE(tesk::testing::waitFor(store.remove(LocalPlaylistRepository::secureKey())).ok());
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}

TEST(PlaylistManagerKeyringIntegration, SecondProcessReadsThePanel)
{
    const QString dir = qEnvironmentVariable(kDirVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "the second process of AnXtreamPanelAddedByKeysLivesOnlyInTheKeyring";
    const QString password = QString::fromUtf8(readAll(dir + QStringLiteral("/password.txt")));
    tesk::testing::LogCapture::registerSecret(password);
    KeychainSecureStore store(kManagerService);
    // Reads the entry by its literal key, without a repository or Preferences, so the panel can
    // come from nowhere but the keyring.
    const SecureStoreResult read = tesk::testing::waitFor(store.read(QStringLiteral("tesk_playlists_v2")));
    ASSERT_TRUE(read.ok());
    // Text that is not a JSON array gives an empty list here, so a damaged entry fails at the size
    // check.
    const QJsonArray list = QJsonDocument::fromJson(read.value.toUtf8()).array();
    ASSERT_EQ(list.size(), 1);
    const QJsonObject panel = list[0].toObject();
    EXPECT_EQ(panel[QStringLiteral("type")].toString(), QStringLiteral("xtream"));
    EXPECT_EQ(panel[QStringLiteral("source")].toString(), QStringLiteral("http://panel.test:8080"));
    EXPECT_EQ(panel[QStringLiteral("xtreamUsername")].toString(), QStringLiteral("user"));
    // Compared inside EXPECT_TRUE to keep the password out of a failure message, since the parent
    // searches this output for it.
    EXPECT_TRUE(panel[QStringLiteral("xtreamPassword")].toString() == password);
}
