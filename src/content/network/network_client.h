#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tesk {

// The network client a request runs on. Requests made on one thread share that
// thread's clients (two, as each opens at most 6 connections to a host), so connections and TLS sessions are reused instead of a new client,
// handshake and network thread per request (whose tear-down also waits for that
// thread). Sharing is kept safe: no cookie store, no cached credentials (each request
// carries only its own headers), and a change of HttpFetcher's settings (trusted
// certificates) retires the clients, so no connection verified under other settings
// is reused. An address with credentials in it gets a client of its own, as the
// network layer caches those for its host.
//
// Redirects: the network layer copies every header of a request, and on a 307 or 308
// its body, to the redirected request. A request that carries a credential therefore
// follows a redirect only within its origin (scheme, host and port); one to another
// origin is not followed and the request fails (`refusedRedirect`), so no token, key
// or password reaches a host it was not meant for. A request carries a credential when
// its address has a user part, when it has a body (a sign-in sends the password), or
// when it has any header but the plain ones every download sends (user agent,
// accepted types and encodings, cache and range headers): a header this layer does not
// know counts as a credential, so a client cannot forget to say so. Any other request
// follows redirects anywhere but from https to plain http.
class NetworkClient {
public:
    // Picks the client for `url`; owns it when it is a private one.
    explicit NetworkClient(const QUrl &url);
    ~NetworkClient();
    NetworkClient(const NetworkClient &) = delete;
    NetworkClient &operator=(const NetworkClient &) = delete;

    // A request for `url` on this client with the common setup: certificate always
    // verified (with HttpFetcher's extra CAs), no cookies, on a shared client no cached
    // credentials, the redirect bound.
    QNetworkRequest request(const QUrl &url) const;

    // Sends `request` (made by request(), headers set) with `verb` and `body` (empty:
    // none) on this client, under the redirect rule above.
    QNetworkReply *send(QNetworkRequest request, const QByteArray &verb, const QByteArray &body = {}) const;

    // When a reply of send() was redirected to another origin and did not follow it
    // because its request carries a credential: words for that failure, naming the two
    // origins (never a path, query or user part). None otherwise.
    static std::optional<QString> refusedRedirect(const QNetworkReply *reply);

private:
    struct DeleteLater {
        void operator()(QNetworkAccessManager *manager) const;
    };
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_own;
    QNetworkAccessManager *m_manager;
};

} // namespace tesk
