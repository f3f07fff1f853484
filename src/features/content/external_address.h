#pragma once

#include <QString>

namespace tesk {

// Hands a stream address to the platform's URL opener ("tesk/url_launcher": asks
// "canLaunch", then "launch"). Only http and https addresses with a host go out:
// anything else (local files, rtsp, text that does not parse) is refused before a
// channel sees it. Panel addresses carry credentials, so the log shows an address
// only masked. True when the opener took it.
bool openExternalAddress(const QString &address);

} // namespace tesk
