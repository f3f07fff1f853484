#include "content/network/network_client.h"

#include "content/network/http_fetcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>

namespace tesk {

namespace {

QNetworkAccessManager *newManager()
{
    auto *manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return manager;
}

// A client that is no longer handed out: its idle connections close at once, and it
// goes when its last running reply (replies are its children) has gone.
void retire(QNetworkAccessManager *manager)
{
    manager->clearConnectionCache();
    const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    if (replies.isEmpty()) {
        manager->deleteLater();
        return;
    }
    auto remaining = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply *reply : replies)
        QObject::connect(reply, &QObject::destroyed, manager, [manager, remaining] {
            if (--*remaining == 0)
                manager->deleteLater();
        });
}

struct ThreadClient {
    QNetworkAccessManager *manager = nullptr;
    quint64 settingsGeneration = 0;
};

// The network layer opens at most 6 connections to one host per client (HTTP/1.1; an
// HTTP/2 host takes any number of requests on one): two clients let the enrichment's
// 8 requests at a time all run.
constexpr int kClientsPerThread = 2;
thread_local std::array<ThreadClient, kClientsPerThread> t_clients;

qsizetype runningReplies(const QNetworkAccessManager *manager)
{
    return manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly).size();
}

QNetworkAccessManager *clientOf(ThreadClient &client, quint64 generation)
{
    if (client.manager && client.settingsGeneration != generation) {
        retire(client.manager);
        client.manager = nullptr;
    }
    if (!client.manager) {
        client.manager = newManager();
        client.settingsGeneration = generation;
        // A worker thread's client goes with the thread; the UI thread's lives as long as the process.
        QThread *thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread != QCoreApplication::instance()->thread())
            QObject::connect(thread, &QThread::finished, client.manager, &QObject::deleteLater, Qt::DirectConnection);
    }
    return client.manager;
}

// The calling thread's least busy shared client.
QNetworkAccessManager *sharedManager()
{
    const quint64 generation = HttpFetcher::settingsGeneration();
    QNetworkAccessManager *chosen = nullptr;
    for (ThreadClient &client : t_clients) {
        QNetworkAccessManager *manager = clientOf(client, generation);
        if (!chosen || runningReplies(manager) < runningReplies(chosen))
            chosen = manager;
    }
    return chosen;
}

// Headers a download sends whoever asks: they name no one and open nothing.
bool isPlainHeader(const QByteArray &name)
{
    static const QByteArrayList plain{"user-agent", "accept",        "accept-encoding", "accept-language",
                                      "cache-control", "pragma",     "content-type",    "content-length",
                                      "range",      "if-none-match", "if-modified-since"};
    return plain.contains(name.toLower());
}

bool carriesCredential(const QNetworkRequest &request, const QByteArray &body)
{
    if (!request.url().userInfo().isEmpty() || !body.isEmpty())
        return true;
    const QList<QByteArray> names = request.rawHeaderList();
    return std::any_of(names.cbegin(), names.cend(), [](const QByteArray &name) { return !isPlainHeader(name); });
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

QString originText(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
            .toString();
}

constexpr char kRefusedRedirectProperty[] = "teskRefusedRedirect";

// Lets `reply` follow a redirect only within the origin of `address`.
void keepRedirectsWithin(QNetworkReply *reply, const QUrl &address)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, address](const QUrl &target) {
        const QUrl resolved = address.resolved(target);
        if (sameOrigin(address, resolved)) {
            emit reply->redirectAllowed();
            return;
        }
        const QString text = QStringLiteral("a redirect from %1 to %2 was not followed: the request carries credentials")
                                     .arg(originText(address), originText(resolved));
        reply->setProperty(kRefusedRedirectProperty, text);
        qWarning().noquote() << "[Tesk][Network]" << text;
        // The reply waits for the decision; it is ended from the event loop, outside
        // the network layer's own redirect handling.
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    });
}

} // namespace

void NetworkClient::DeleteLater::operator()(QNetworkAccessManager *manager) const
{
    if (manager)
        manager->deleteLater();
}

NetworkClient::NetworkClient(const QUrl &url)
{
    if (url.userInfo().isEmpty()) {
        m_manager = sharedManager();
    } else {
        m_own.reset(newManager());
        m_manager = m_own.get();
    }
}

NetworkClient::~NetworkClient() = default;

QNetworkRequest NetworkClient::request(const QUrl &url) const
{
    const HttpFetcher::Settings settings = HttpFetcher::settings();
    QNetworkRequest request(url);
    request.setMaximumRedirectsAllowed(settings.maxRedirects);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // On a shared client, credentials another request gave for the same host are never
    // sent with this one.
    if (!m_own)
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!settings.extraCaCertificates.isEmpty())
        ssl.addCaCertificates(settings.extraCaCertificates);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
    return request;
}

QNetworkReply *NetworkClient::send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body) const
{
    const bool guarded = carriesCredential(request, body);
    if (guarded)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = nullptr;
    if (verb == "GET" && body.isEmpty())
        reply = m_manager->get(request);
    else if (verb == "HEAD" && body.isEmpty())
        reply = m_manager->head(request);
    else if (verb == "POST")
        reply = m_manager->post(request, body);
    else
        reply = m_manager->sendCustomRequest(request, verb, body);
    if (guarded)
        keepRedirectsWithin(reply, request.url());
    return reply;
}

std::optional<QString> NetworkClient::refusedRedirect(const QNetworkReply *reply)
{
    const QVariant text = reply->property(kRefusedRedirectProperty);
    if (!text.isValid())
        return std::nullopt;
    return text.toString();
}

} // namespace tesk
