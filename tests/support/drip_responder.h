#pragma once

#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace tesk::testing {

// An HTTP server on the test's thread that keeps a transfer open with as little as it
// can: once a request is in, it sends a head announcing `announcedLength` bytes and the
// body's first byte, then one more byte each time the test calls drip().
class DripResponder {
public:
    explicit DripResponder(qint64 announcedLength);

    QString url(const QString &path) const;
    // One more byte to every client; true once it has left for the network.
    bool drip();

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
};

} // namespace tesk::testing
