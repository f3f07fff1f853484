#pragma once

// The content hash of a downloaded list after the free catalogue's lines were appended.

#include "platform/crypto/crypto_digest.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tesk {

// The SHA-1 of `merged`, a list's UTF-8 bytes whose first `downloadedBytes` are the
// download the fetcher began hashing (`downloadSha1`, FetchUtf8Result::utf8Sha1): only the
// appended lines are added to that hash then. Without it, all of them are hashed in a
// worker.
QCoro::Task<QString> mergedUtf8Hash(std::optional<CryptoDigest> downloadSha1, QByteArray merged,
                                    qsizetype downloadedBytes);

} // namespace tesk
