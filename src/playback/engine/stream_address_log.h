#pragma once

#include <QString>

namespace tesk {

// How a stream or subtitle address appears in debug and timing lines: its scheme and
// host only ("https://cdn.example.com"). Panel addresses carry the account's user
// name and password in their path or query, and user information may sit before the
// host, so nothing else is ever written. "?" when the address has no host.
QString schemeAndHost(const QString &url);

} // namespace tesk
