/*
 * Recognises http and https in any letter case, with default ports 80 and 443; any other scheme,
 * the empty one included, gives false and -1.
 */
#include "web_address.h"

namespace tesk {

bool WebAddress::isWebScheme(const QString &scheme)
{
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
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
