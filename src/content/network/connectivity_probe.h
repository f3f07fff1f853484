#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace tesk {

// Whether the internet is reachable at all: a TCP connection to port 53 of two public
// resolvers of different operators, tried in order with a 3-second connection time-out.
// The outcome (true or false) is remembered for 5 seconds, so repeated asks open no
// sockets. And whether one stream's server answers. Never fails. UI thread only.
class ConnectivityProbe {
public:
    struct Endpoint {
        QString host; // an address (no name lookup), or a name
        quint16 port = 53;
    };

    static QCoro::Task<bool> hasInternet();
    // Whether the server of a stream address accepts a TCP connection on its port
    // within the same time-out, asked afresh each time. An address of a scheme without
    // connections (udp) or without a known port counts as answering: nothing can tell.
    static QCoro::Task<bool> serverAnswers(QString address);

    static constexpr qint64 kConnectTimeoutMs = 3'000;
    static constexpr qint64 kRememberMs = 5'000;

    // The resolvers asked, in order (a setting: tests and sandboxes point them elsewhere).
    static QList<Endpoint> endpoints();
    static void setEndpoints(QList<Endpoint> endpoints);
    // Forgets the remembered outcome (tests).
    static void reset();
};

} // namespace tesk
