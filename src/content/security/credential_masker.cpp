/*
 * Reduces a source address to its host and, where it tells something, its port, and falls back to
 * a fixed mask when no host can be read.
 */
#include "content/security/credential_masker.h"
#include "content/network/web_address.h"

#include <QUrl>

namespace tesk {

QString CredentialMasker::mask()
{
    return QString(16, QChar(0x2022));
}

QString CredentialMasker::maskUrl(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return mask();
    const QUrl url(trimmed);
    if (!url.isValid() || url.host().isEmpty())
        return mask();

    // Either web default port is left out, whatever the scheme.
    const int port = WebAddress::effectivePort(url);
    if (port <= 0 || port == 80 || port == 443)
        return url.host();
    // A port of 8080 is shown, as in "host:8080".
    return url.host() + QLatin1Char(':') + QString::number(port);
}

} // namespace tesk
