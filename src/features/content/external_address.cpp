/*
 * Checks an address, asks the platform's URL channel whether it can open it, then has it opened; a
 * step that fails logs the masked address and returns false.
 */
#include "features/content/external_address.h"

#include "core/platform/platform_channels.h"
#include "core/security/credential_masker.h"

#include <QDebug>
#include <QUrl>

namespace tesk {

bool openExternalAddress(const QString &address)
{
    // Strict parsing makes malformed text invalid instead of letting QUrl repair it, so the check
    // below refuses it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString masked = CredentialMasker::maskUrl(address);
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qInfo().noquote() << "[Tesk][External] not an http(s) address:" << masked;
        return false;
    }
    // Both channel calls get this same encoded text, so what was asked about is what is launched.
    const QString text = url.toString(QUrl::FullyEncoded);
    PlatformChannels &channels = PlatformChannels::instance();
    const ChannelReply can = channels.invoke(QLatin1String(channels::kUrlLauncher), QStringLiteral("canLaunch"), {text});
    if (!can.ok() || !can.value.toBool()) {
        qInfo().noquote() << "[Tesk][External] no opener for" << masked;
        return false;
    }
    const ChannelReply launched = channels.invoke(QLatin1String(channels::kUrlLauncher), QStringLiteral("launch"), {text});
    qInfo().noquote() << "[Tesk][External]" << (launched.ok() ? "opened" : "not opened:") << masked;
    return launched.ok();
}

} // namespace tesk
