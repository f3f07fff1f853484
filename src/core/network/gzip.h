#pragma once

#include <QByteArray>

namespace tesk {

// Inflates gzip data (RFC 1952; several members in a row are read as one stream)
// with a bound on the inflated size, so a small hostile body cannot fill the memory.
class Gzip {
public:
    enum class Outcome {
        Ok,       // `bytes` holds the inflated data
        Invalid,  // not gzip, corrupt or cut short
        TooLarge, // would inflate to more than the allowed size
    };
    struct Result {
        Outcome outcome = Outcome::Invalid;
        QByteArray bytes;
    };

    static Result decompress(const QByteArray &compressed, qint64 maxBytes);
    // Whether `bytes` start with the gzip magic number.
    static bool looksCompressed(const QByteArray &bytes);
};

} // namespace tesk
