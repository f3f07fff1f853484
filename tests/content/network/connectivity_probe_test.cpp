#include "content/network/connectivity_probe.h"

#include "platform/async/clock.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace tesk;

namespace {

// A stand-in resolver on loopback that counts the connections it accepts.
struct CountingServer {
    QTcpServer server;
    int connections = 0;
    CountingServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                ++connections;
                socket->deleteLater();
            }
        });
    }
    ConnectivityProbe::Endpoint endpoint() const { return {QStringLiteral("127.0.0.1"), server.serverPort()}; }
};

// A loopback port with nothing listening: connections are refused at once.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

struct ConnectivityProbeTest : ::testing::Test {
    ScopedManualClock clock;
    QList<ConnectivityProbe::Endpoint> saved = ConnectivityProbe::endpoints();
    ConnectivityProbeTest() { ConnectivityProbe::reset(); }
    ~ConnectivityProbeTest() override
    {
        ConnectivityProbe::setEndpoints(saved);
        ConnectivityProbe::reset();
    }
    // Lets the accepting side see its connections.
    static void settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

} // namespace

TEST_F(ConnectivityProbeTest, TriesTheSecondResolverWhenTheFirstRefuses)
{
    CountingServer second;
    ConnectivityProbe::setEndpoints({{QStringLiteral("127.0.0.1"), closedPort()}, second.endpoint()});
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    settle();
    EXPECT_EQ(second.connections, 1);
}

TEST_F(ConnectivityProbeTest, RemembersEitherOutcomeForFiveSeconds)
{
    CountingServer resolver;
    ConnectivityProbe::setEndpoints({resolver.endpoint()});
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    clock->advance(4000);
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    settle();
    EXPECT_EQ(resolver.connections, 1);
    clock->advance(1000);
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    settle();
    EXPECT_EQ(resolver.connections, 2);

    // A "no" is remembered just the same, even once a resolver answers again.
    ConnectivityProbe::reset();
    ConnectivityProbe::setEndpoints({{QStringLiteral("127.0.0.1"), closedPort()}});
    EXPECT_FALSE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    ConnectivityProbe::setEndpoints({resolver.endpoint()});
    clock->advance(4999);
    EXPECT_FALSE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
    clock->advance(1);
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::hasInternet()));
}

TEST_F(ConnectivityProbeTest, AResolverThatNeverAnswersCostsThreeSeconds)
{
    // A listening socket whose accept queue is full drops new connection attempts, so a
    // connect to it neither succeeds nor fails: only the timer ends the wait.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 port = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 2; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, port);
        fillers.back()->waitForConnected(200);
    }

    ConnectivityProbe::setEndpoints({{QStringLiteral("127.0.0.1"), port}});
    auto task = ConnectivityProbe::hasInternet();
    settle();
    EXPECT_EQ(clock->pendingCount(), 1) << "the connection attempt should still be waiting";
    clock->advance(3'000 - 1);
    settle();
    EXPECT_EQ(clock->pendingCount(), 1);
    clock->advance(1);
    EXPECT_FALSE(tesk::testing::waitFor(std::move(task), 5000));
    ::close(listener);
}

TEST_F(ConnectivityProbeTest, AStreamServerAnswersWhenItsPortTakesAConnection)
{
    CountingServer server;
    const QString open = QString::number(server.server.serverPort());
    const QString closed = QString::number(closedPort());
    struct Case {
        QString address;
        bool answers;
        int connections; // made on the open port
    };
    const Case cases[] = {
        {QStringLiteral("http://127.0.0.1:") + open + QStringLiteral("/movie/u/p/1.mkv?token=x"), true, 1},
        {QStringLiteral("  http://localhost:") + open + QStringLiteral("/live.ts  "), true, 1},
        {QStringLiteral("http://127.0.0.1:") + closed + QStringLiteral("/film.mkv"), false, 0},
        {QStringLiteral("rtsp://127.0.0.1:") + closed + QStringLiteral("/cam"), false, 0},
        // Nothing to connect to: the probe cannot tell, so it does not hold anyone up.
        {QStringLiteral("udp://127.0.0.1:") + closed, true, 0},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.address.toStdString());
        const int before = server.connections;
        EXPECT_EQ(tesk::testing::waitFor(ConnectivityProbe::serverAnswers(each.address)), each.answers);
        settle();
        EXPECT_EQ(server.connections - before, each.connections);
    }
    // Asked afresh each time, unlike the internet.
    EXPECT_TRUE(tesk::testing::waitFor(ConnectivityProbe::serverAnswers(cases[0].address)));
    settle();
    EXPECT_EQ(server.connections, 3);
}
