#pragma once

#include "platform/crypto/crypto_digest.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tesk {

// SHA-1 of the UTF-8 encoding of a text fed in pieces of any size (a surrogate
// pair split between two pieces is encoded whole). The text is encoded through a
// small reusable buffer, so hashing a large body allocates no copy of it.
// Unpaired surrogates (never found in text decoded from UTF-8) are encoded as
// U+FFFD, as QStringEncoder writes them.
class TextSha1 {
public:
    TextSha1();
    void addText(QStringView text);
    // 40 lower-case hexadecimal digits. Ends the computation.
    QString hexDigest();

private:
    void addEncoded(QStringView text);

    CryptoDigest m_hash;
    QByteArray m_buffer;
    QString m_heldHighSurrogate; // last unit of a piece that may pair with the next piece
};

// SHA-1 of the UTF-8 bytes of `text` as 40 lower-case hexadecimal digits: the
// content hash that names a playlist body and all its cache files.
QString sha1Hex(QStringView text);

} // namespace tesk
