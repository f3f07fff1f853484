#include "playback/engine/stream_address_log.h"

#include <QUrl>

namespace tesk {

QString schemeAndHost(const QString &url)
{
    const QUrl parsed(url.trimmed());
    const QString host = parsed.host(QUrl::FullyEncoded);
    if (!parsed.isValid() || host.isEmpty())
        return parsed.isLocalFile() ? QStringLiteral("file://") : QStringLiteral("?");
    return parsed.scheme().toLower() + QStringLiteral("://") + host;
}

} // namespace tesk
