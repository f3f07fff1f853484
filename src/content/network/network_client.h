#pragma once

#include <QNetworkRequest>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace tesk {

// The network client a request runs on. Requests made on one thread share that
// thread's clients (two, as each opens at most 6 connections to a host), so connections and TLS sessions are reused instead of a new client,
// handshake and network thread per request (whose tear-down also waits for that
// thread). Sharing is kept safe: no cookie store, no cached credentials (each request
// carries only its own headers), and a change of HttpFetcher's settings (trusted
// certificates) retires the clients, so no connection verified under other settings
// is reused. An address with credentials in it gets a client of its own, as the
// network layer caches those for its host.
class NetworkClient {
public:
    // Picks the client for `url`; owns it when it is a private one.
    explicit NetworkClient(const QUrl &url);
    ~NetworkClient();
    NetworkClient(const NetworkClient &) = delete;
    NetworkClient &operator=(const NetworkClient &) = delete;

    QNetworkAccessManager *manager() const { return m_manager; }

    // A request for `url` on this client with the common setup: certificate always
    // verified (with HttpFetcher's extra CAs), no cookies, on a shared client no cached
    // credentials, the redirect bound.
    QNetworkRequest request(const QUrl &url) const;

private:
    struct DeleteLater {
        void operator()(QNetworkAccessManager *manager) const;
    };
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_own;
    QNetworkAccessManager *m_manager;
};

} // namespace tesk
