#include "content/network/network_client.h"

#include "content/network/http_fetcher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QThread>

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

} // namespace tesk
