// A secret-store read that the keyring has not answered when the program closes ends
// with the program, and so does the playlist load awaiting it, instead of staying
// parked with every frame above it. Run through with-secret-service.sh; the test holds
// that keyring's daemon stopped, so that no answer can come.
#include "content/playlists/local_playlist_repository.h"
#include "platform/async/async.h"
#include "platform/storage/secure_store.h"
#include "playlist/loader/multi_source_loader_service.h"
#include "playlist/loader/playlist_loader.h"
#include "support/second_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/types.h>

using namespace tesk;

namespace {

// Keeps the keyring daemon of the session stopped while it lives: the requests sent to
// it wait unanswered.
class StoppedKeyring {
public:
    StoppedKeyring()
    {
        const QDBusReply<uint> owner =
            QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        if (owner.isValid() && owner.value() > 0 && ::kill(pid_t(owner.value()), SIGSTOP) == 0)
            m_pid = pid_t(owner.value());
    }
    ~StoppedKeyring()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    StoppedKeyring(const StoppedKeyring &) = delete;
    StoppedKeyring &operator=(const StoppedKeyring &) = delete;
    bool holds() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

// Says when the coroutine frame it lives in is released.
struct SaysWhenReleased {
    const char *what;
    ~SaysWhenReleased()
    {
        std::printf("%s released\n", what);
        std::fflush(stdout);
    }
};

QCoro::Task<> readOfTheSources()
{
    SaysWhenReleased says{"secure-store read"};
    co_await SecureStore::instance().read(LocalPlaylistRepository::secureKey());
}

QCoro::Task<> loadOf(PlaylistLoader *loader)
{
    SaysWhenReleased says{"playlist load"};
    co_await loader->loadActivePlaylist();
}

} // namespace

TEST(KeychainReadAtExit, AnUnansweredReadAndTheLoadAwaitingItEndWithTheProgram)
{
    // Only ever against the throwaway keyring of the wrapper, never a user's own.
    ASSERT_EQ(qgetenv("TESK_SECRET_SERVICE_SESSION"), "1") << "run through tests/integration/with-secret-service.sh";
    StoppedKeyring keyring;
    ASSERT_TRUE(keyring.holds()) << "no keyring daemon on the session bus";
    QByteArray output;
    EXPECT_TRUE(tesk::testing::secondProcessPasses(
        QStringLiteral("KeychainReadAtExit.ClosingDuringTheReadsInASecondProcess"), "TESK_KEYRING_HELD",
        QStringLiteral("1"), &output));
    EXPECT_TRUE(output.contains("secure-store read released")) << output.toStdString();
    EXPECT_TRUE(output.contains("playlist load released")) << output.toStdString();
}

TEST(KeychainReadAtExit, ClosingDuringTheReadsInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_KEYRING_HELD"))
        GTEST_SKIP() << "the second process of AnUnansweredReadAndTheLoadAwaitingItEndWithTheProgram";
    SecureStore::setInstance(nullptr); // the system's keychain: the stopped keyring
    detach(readOfTheSources(), "secure-store read");
    auto loader = std::make_unique<PlaylistLoader>(
        std::make_shared<MultiSourceLoaderService>(LocalPlaylistRepository(), nullptr, PlaylistCacheRepository()),
        PlaylistLoader::Services{});
    detach(loadOf(loader.get()), "playlist load");
    // The reads go out to the keyring, which does not answer.
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
    // The program closes: the loader goes, then the application object.
    loader.reset();
}
