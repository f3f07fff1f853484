/*
 * Answers each client once its request head is complete and keeps its socket in m_sockets, the
 * list that drip() writes to. It all runs on the event loop, so a test has to keep that running
 * for an answer to go out.
 */
#include "support/drip_responder.h"

#include "support/wait.h"

#include <QTcpSocket>

#include <algorithm>
#include <memory>

namespace tesk::testing {

DripResponder::DripResponder(std::optional<qint64> announcedLength)
{
    // No port is given, so the system picks a free one, which url() reads back.
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, announcedLength] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received, announcedLength] {
                *received += socket->readAll();
                // A request may come in pieces: nothing is sent before its blank line, and a
                // socket already listed gets no second head.
                if (!received->contains("\r\n\r\n") || m_sockets.contains(socket))
                    return;
                m_sockets << socket;
                const QByteArray length = announcedLength
                                              ? "Content-Length: " + QByteArray::number(*announcedLength)
                                              : QByteArray("Connection: close");
                // The closing # counts towards the announced length: of 10 bytes, 9 are left for
                // drip().
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n" + length + "\r\n\r\n#");
            });
        }
    });
}

QString DripResponder::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

bool DripResponder::drip(qint64 bytes)
{
    const QByteArray piece(bytes, '#');
    for (QTcpSocket *socket : std::as_const(m_sockets))
        socket->write(piece);
    // With no client answered yet the condition holds at once.
    return pumpUntil([this] {
        return std::all_of(m_sockets.cbegin(), m_sockets.cend(),
                           [](const QTcpSocket *socket) { return socket->bytesToWrite() == 0; });
    });
}

} // namespace tesk::testing
