#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tesk::testing {

// gzip (RFC 1952) for tests: bodies served compressed by the loopback servers,
// and a check of what a client sent or received.
QByteArray gzipCompress(QByteArrayView data);
// Nothing when `data` is not one complete gzip stream.
std::optional<QByteArray> gzipDecompress(QByteArrayView data);

} // namespace tesk::testing
