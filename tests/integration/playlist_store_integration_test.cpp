// Playlist sources and guide sources against a real Secret Service: run through
// with-secret-service.sh, which starts a private gnome-keyring. The second half runs
// in a new process, as after a restart of the player.
#include "content/account/playlist_account_store.h"
#include "platform/storage/keychain_secure_store.h"
#include "platform/preferences/preferences.h"
#include "content/playlists/local_playlist_repository.h"
#include "support/log_capture.h"
#include "support/second_process.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

const QString kPlaylistService = QStringLiteral("tesk_player_playlist_integration_test");
const char *kPlaylistPhaseVariable = "TESK_PLAYLIST_STORE_PHASE_DIR";

QString guideKeyFor(const QString &password)
{
    return QStringLiteral("http://panel.test:8080/xmltv.php?username=u&password=") + password;
}

// Six panel sources whose addresses are long enough that the list is far above what
// one keychain entry holds on every platform.
PlaylistSourceList longSources(const QString &password)
{
    PlaylistSourceList sources;
    for (int i = 0; i < 6; ++i) {
        PlaylistSource source;
        source.id = QStringLiteral("17672256000%1").arg(i);
        source.name = QStringLiteral("Lista señal %1 📺").arg(i);
        source.type = i % 2 ? PlaylistType::xtream : PlaylistType::m3u;
        source.source = QStringLiteral("http://panel-%1.test:8080/get.php?username=user%1&password=%2&type=m3u_plus&pad=")
                            .arg(i)
                            .arg(password)
                        + QStringLiteral("x").repeated(420);
        source.xtreamUsername = QStringLiteral("user%1").arg(i);
        source.xtreamPassword = password + QString::number(i);
        source.epgUrl = guideKeyFor(password);
        source.isDefault = i == 0;
        source.createdAt = QDateTime::fromMSecsSinceEpoch(1767225600000 + i, Qt::LocalTime);
        source.updatedAt = source.createdAt;
        sources.append(source);
    }
    return sources;
}

struct Phase {
    QString dir;
    QString preferencesPath() const { return dir + QStringLiteral("/preferences.json"); }
    QString expectedPath() const { return dir + QStringLiteral("/expected.json"); }
    QString passwordPath() const { return dir + QStringLiteral("/password.txt"); }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(PlaylistStoreIntegration, SourcesSurviveARestartInTheKeyringAndNeverReachThePreferences)
{
    // Only ever against the throwaway keyring of the wrapper, never a user's own.
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";

    QTemporaryDir dir;
    const Phase phase{dir.path()};
    const QString password = QStringLiteral("pw+&#= ñ-") + QUuid::createUuid().toString(QUuid::Id128);
    tesk::testing::LogCapture::registerSecret(password);
    writeFile(phase.passwordPath(), password.toUtf8());

    Preferences preferences(phase.preferencesPath());
    Preferences::setInstance(&preferences);
    KeychainSecureStore store(kPlaylistService);
    SecureStore::setInstance(&store);

    // An earlier version left the list in the clear; the first load moves it.
    const PlaylistSourceList sources = longSources(password);
    ASSERT_GT(LocalPlaylistRepository::encode(sources).toUtf8().size(), 2560);
    ASSERT_TRUE(preferences.setString(QStringLiteral("tesk_playlists_backup_v2"), LocalPlaylistRepository::encode(sources)));
    LocalPlaylistRepository repository;
    ASSERT_EQ(tesk::testing::waitFor(repository.load()).size(), 6);
    EXPECT_FALSE(preferences.contains(QStringLiteral("tesk_playlists_backup_v2")));

    ASSERT_TRUE(tesk::testing::waitFor(repository.setDefault(sources[3].id)));
    const PlaylistSourceList saved = tesk::testing::waitFor(repository.load());
    writeFile(phase.expectedPath(), LocalPlaylistRepository::encode(saved).toUtf8());

    PlaylistAccountStore accounts;
    accounts.registerEpgSource(sources[1].id, guideKeyFor(password));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    // The store writes its file behind its changes: until the last one lands, the file
    // can still hold the list this test put there in the clear.
    ASSERT_TRUE(tesk::testing::waitFor(preferences.flush()));

    EXPECT_FALSE(readFile(phase.preferencesPath()).contains(password.toUtf8()));
    EXPECT_FALSE(readFile(phase.preferencesPath()).contains(QUrl::toPercentEncoding(password)));

    // A new process reads everything back from the keyring.
    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("PlaylistStoreIntegration.ReadBackAfterARestart"),
                                                   kPlaylistPhaseVariable, phase.dir, &output));
    EXPECT_FALSE(output.contains(password.toUtf8()));

    // Leave the throwaway keyring as it was found.
    for (const QString &key : {QStringLiteral("tesk_playlists_v2"), QStringLiteral("tesk_epg_sources_v1")})
        EXPECT_TRUE(tesk::testing::waitFor(store.remove(key)).ok());
    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}

TEST(PlaylistStoreIntegration, ReadBackAfterARestart)
{
    const QString dir = qEnvironmentVariable(kPlaylistPhaseVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "the second process of SourcesSurviveARestartInTheKeyringAndNeverReachThePreferences";
    const Phase phase{dir};
    const QString password = QString::fromUtf8(readFile(phase.passwordPath()));
    tesk::testing::LogCapture::registerSecret(password);

    Preferences preferences(phase.preferencesPath());
    Preferences::setInstance(&preferences);
    KeychainSecureStore store(kPlaylistService);
    SecureStore::setInstance(&store);

    const PlaylistSourceList loaded = tesk::testing::waitFor(LocalPlaylistRepository().load());
    EXPECT_EQ(LocalPlaylistRepository::encode(loaded).toUtf8(), readFile(phase.expectedPath()));
    ASSERT_EQ(loaded.size(), 6);
    EXPECT_TRUE(loaded[3].isDefault);
    EXPECT_EQ(loaded[5].xtreamPassword, password + QStringLiteral("5"));

    PlaylistAccountStore accounts;
    tesk::testing::waitFor(accounts.loadFromPrefs());
    ASSERT_TRUE(accounts.epgFor(loaded[1].id).has_value());
    EXPECT_EQ(accounts.epgFor(loaded[1].id)->url, guideKeyFor(password));

    SecureStore::setInstance(nullptr);
    Preferences::setInstance(nullptr);
}
