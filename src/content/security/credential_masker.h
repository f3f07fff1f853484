#pragma once

#include <QString>

namespace tesk {

// Shows a source address without its credentials: Xtream-style addresses carry the
// user name and password in the path or query, so only the host (and a
// non-standard port) may be shown or logged.
class CredentialMasker {
public:
    // Sixteen bullets (U+2022): what stands for an address that shows nothing.
    static QString mask();

    // The host, plus ":" and the port unless the port is 0, 80 or 443 (the port
    // written, else 80 for http and 443 for https, else 0). The mask for an empty
    // address, one that does not parse, or one without a host.
    static QString maskUrl(const QString &address);
};

} // namespace tesk
