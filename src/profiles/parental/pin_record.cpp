/*
 * Turns a PIN into a salted PBKDF2 record and checks a PIN against such a record. create draws the
 * salt on the calling thread, then derives and formats in a worker. matches derives with the salt
 * and count found in the record, not with kIterations, so records made with another count still
 * verify. isRecord and matches both go through parse and so agree on what is well formed.
 */
#include "profiles/parental/pin_record.h"

#include "platform/async/async.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <optional>
#include <stdexcept>

namespace tesk {

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
// A tampered record must not make one check run for minutes.
constexpr int kMaxIterations = 10000000;

struct ParsedRecord {
    int iterations = 0;
    QByteArray salt;
    QByteArray digest;
};

std::optional<ParsedRecord> parse(const QString &stored)
{
    // Base64 text has no '$', so a well-formed record splits into exactly four parts: scheme,
    // count, salt, digest.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return std::nullopt;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The digest must have the 32 bytes that derive yields; the salt may have any length above
    // zero.
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() != PinRecord::kDigestBytes)
        return std::nullopt;
    return ParsedRecord{iterations, salt.decoded, digest.decoded};
}

} // namespace

QByteArray PinRecord::derive(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray bytes = secret.toUtf8();
    QByteArray digest(kDigestBytes, '\0');
    // OpenSSL returns 1 on success. A failure throws, since the zero-filled buffer would otherwise
    // pass for a digest.
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kDigestBytes,
                          reinterpret_cast<unsigned char *>(digest.data()))
        != 1)
        throw std::runtime_error("PIN derivation failed");
    return digest;
}

QString PinRecord::format(int iterations, const QByteArray &salt, const QByteArray &digest)
{
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$')
           + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(digest.toBase64());
}

bool PinRecord::constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both arrays.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

bool PinRecord::isRecord(const QString &stored)
{
    return parse(stored).has_value();
}

QCoro::Task<QString> PinRecord::create(QString secret)
{
    QByteArray salt(kSaltBytes, '\0');
    // fillRange counts 32-bit words, not bytes: 16 / 4 = 4 words fill the salt, so kSaltBytes has
    // to stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    auto work = [secret, salt] { return format(kIterations, salt, derive(secret, salt, kIterations)); };
    co_return co_await runInWorker(std::move(work));
}

QCoro::Task<bool> PinRecord::matches(QString stored, QString secret)
{
    const auto record = parse(stored);
    if (!record)
        co_return false;
    const ParsedRecord parsed = *record;
    // The worker gets its own copies and does not reach into the coroutine's variables.
    auto work = [parsed, secret] { return constantTimeEquals(derive(secret, parsed.salt, parsed.iterations), parsed.digest); };
    co_return co_await runInWorker(std::move(work));
}

} // namespace tesk
