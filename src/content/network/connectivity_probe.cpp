#include "content/network/connectivity_probe.h"

#include "platform/async/clock.h"

#include <QHash>
#include <QUrl>
#include <QPointer>
#include <QTcpSocket>

#include <coroutine>
#include <memory>
#include <optional>

namespace tesk {

namespace {

struct State {
    QList<ConnectivityProbe::Endpoint> endpoints{{QStringLiteral("1.1.1.1"), 53}, {QStringLiteral("8.8.8.8"), 53}};
    std::optional<qint64> lastCheckMs; // monotonic time of the last completed check
    bool lastOutcome = false;
};

State &state()
{
    static State instance;
    return instance;
}

// The first of "connected", "failed" or "timed out" to happen, awaited once.
struct ConnectAttempt {
    std::optional<bool> outcome;
    std::coroutine_handle<> waiter;

    void settle(bool connected)
    {
        if (outcome)
            return;
        outcome = connected;
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

// A class with a constructor, not an aggregate: GCC 12 destroys an aggregate temporary
// in a co_await expression twice.
class AttemptAwaiter {
public:
    explicit AttemptAwaiter(std::shared_ptr<ConnectAttempt> attempt) : attempt(std::move(attempt)) {}
    bool await_ready() const noexcept { return attempt->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { attempt->waiter = handle; }
    bool await_resume() const { return *attempt->outcome; }

private:
    std::shared_ptr<ConnectAttempt> attempt;
};

QCoro::Task<bool> canConnect(ConnectivityProbe::Endpoint endpoint)
{
    // Deleted later: the signal that settles the attempt may still be on the stack.
    auto *socket = new QTcpSocket;
    ClockTimer *timer = Clock::instance().createTimer(socket);
    timer->setSingleShot(true);
    auto attempt = std::make_shared<ConnectAttempt>();
    QObject::connect(socket, &QTcpSocket::connected, socket, [attempt] { attempt->settle(true); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [attempt] { attempt->settle(false); });
    QObject::connect(timer, &ClockTimer::timeout, socket, [attempt] { attempt->settle(false); });
    timer->start(ConnectivityProbe::kConnectTimeoutMs);
    // An address is connected to at once; a name is looked up first, within the time-out.
    socket->connectToHost(endpoint.host, endpoint.port);
    const bool connected = co_await AttemptAwaiter(attempt);
    timer->stop();
    socket->abort();
    socket->deleteLater();
    co_return connected;
}

// The port a connection to `url` goes to; 0 when it makes none or is unknown.
int connectionPort(const QUrl &url)
{
    static const QHash<QString, int> defaults{
        {QStringLiteral("http"), 80}, {QStringLiteral("https"), 443},
        {QStringLiteral("rtmp"), 1935}, {QStringLiteral("rtsp"), 554}};
    const auto known = defaults.constFind(url.scheme().toLower());
    return known == defaults.cend() ? 0 : url.port(*known);
}

} // namespace

QCoro::Task<bool> ConnectivityProbe::serverAnswers(QString address)
{
    const QUrl url(address.trimmed());
    const int port = connectionPort(url);
    if (url.host().isEmpty() || port <= 0 || port > 65535)
        co_return true;
    const Endpoint server{url.host(), quint16(port)};
    auto connecting = canConnect(server);
    const bool connected = co_await std::move(connecting);
    co_return connected;
}

QList<ConnectivityProbe::Endpoint> ConnectivityProbe::endpoints()
{
    return state().endpoints;
}

void ConnectivityProbe::setEndpoints(QList<Endpoint> endpoints)
{
    state().endpoints = std::move(endpoints);
}

void ConnectivityProbe::reset()
{
    state().lastCheckMs.reset();
    state().lastOutcome = false;
}

QCoro::Task<bool> ConnectivityProbe::hasInternet()
{
    const qint64 now = Clock::instance().monotonicMs();
    if (state().lastCheckMs && now - *state().lastCheckMs < kRememberMs)
        co_return state().lastOutcome;

    bool outcome = false;
    const QList<Endpoint> endpoints = state().endpoints;
    for (const Endpoint &endpoint : endpoints) {
        const bool reachable = co_await canConnect(endpoint);
        if (reachable) {
            outcome = true;
            break;
        }
    }
    state().lastCheckMs = Clock::instance().monotonicMs();
    state().lastOutcome = outcome;
    co_return outcome;
}

} // namespace tesk
