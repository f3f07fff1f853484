#pragma once

#include <QString>
#include <QUrl>

namespace tesk {

// The one test of "is this a web address" and of the web schemes' default ports, so a
// change to either reaches every caller.
struct WebAddress {
    // "http" or "https", in any letter case.
    static bool isWebScheme(const QString &scheme);
    static bool isWebUrl(const QUrl &url) { return isWebScheme(url.scheme()); }
    // 80 for http, 443 for https (any letter case), -1 for every other scheme.
    static int defaultPort(const QString &scheme);
    // The port the address names, or its scheme's default when it names none (-1 if neither).
    static int effectivePort(const QUrl &url) { return url.port(defaultPort(url.scheme())); }
    // https with a host, or plain http to this machine's loopback address (127.0.0.1 or
    // ::1): where secrets and downloaded code may travel.
    static bool isSecureOrLoopback(const QUrl &url);
};

} // namespace tesk
