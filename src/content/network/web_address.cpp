/*
 * Sorts addresses by scheme, in any letter case, to tell web addresses, default ports and
 * acceptable transport.
 */
#include "web_address.h"

namespace tesk {

bool WebAddress::isWebScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool WebAddress::isSecureOrLoopback(const QUrl &url)
{
    // Comes before the scheme tests, so https without a host is refused too.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    // Compared as literal text, so "localhost" is refused; QUrl gives an IPv6 host without
    // brackets, hence "::1".
    const QString host = url.host();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

int WebAddress::defaultPort(const QString &scheme)
{
    if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
        return 80;
    if (scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return 443;
    return -1;
}

} // namespace tesk
