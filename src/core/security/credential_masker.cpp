/*
 * Reduces an address to its host, plus the port when it is not a usual one, leaving out user,
 * password, path and query. Without a host the result is the fixed mask.
 */
#include "core/security/credential_masker.h"

#include <QUrl>

namespace tesk {

QString CredentialMasker::mask()
{
    // A fixed length, so the mask does not give away how long the hidden text is.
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

    int port = url.port();
    if (port < 0) {
        const QString scheme = url.scheme();
        port = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : 0;
    }
    if (port == 0 || port == 80 || port == 443)
        return url.host();
    return url.host() + QLatin1Char(':') + QString::number(port);
}

} // namespace tesk
