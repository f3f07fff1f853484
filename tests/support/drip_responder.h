#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace tesk::testing {

// An HTTP server on the test's thread that keeps a transfer open with as little as it
// can: once a request is in, it sends a head announcing `announcedLength` bytes (none:
// no length, the body running until the connection closes) and the body's first byte,
// then more bytes each time the test calls drip().
class DripResponder {
public:
    explicit DripResponder(std::optional<qint64> announcedLength);

    QString url(const QString &path) const;
    // `bytes` more bytes to every client, in one write; true once they have left for
    // the network.
    bool drip(qint64 bytes = 1);

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

} // namespace tesk::testing
