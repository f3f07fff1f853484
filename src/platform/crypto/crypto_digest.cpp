/*
 * Wraps an OpenSSL digest context and carries success in m_ok: construction sets it, a failed step
 * clears it, and hexResult() turns it into text or an empty result. Callers can feed many pieces
 * and check only that result.
 */
#include "platform/crypto/crypto_digest.h"

#include <openssl/evp.h>

#include <utility>

namespace tesk {

void CryptoDigest::FreeContext::operator()(evp_md_ctx_st *context) const
{
    EVP_MD_CTX_free(context);
}

CryptoDigest::CryptoDigest(const evp_md_st *type) : m_context(EVP_MD_CTX_new())
{
    m_ok = m_context && EVP_DigestInit_ex(m_context.get(), type, nullptr) == 1;
}

CryptoDigest::CryptoDigest(const CryptoDigest &other) : m_context(EVP_MD_CTX_new())
{
    // Copying a failed or finished digest gives a failed one, as no usable state is left to go on
    // from.
    m_ok = other.m_ok && m_context && EVP_MD_CTX_copy_ex(m_context.get(), other.m_context.get()) == 1;
}

CryptoDigest &CryptoDigest::operator=(const CryptoDigest &other)
{
    if (this != &other)
        *this = CryptoDigest(other);
    return *this;
}

// A digest moved from has no context left: it reads as failed, never as one to feed.
CryptoDigest::CryptoDigest(CryptoDigest &&other) noexcept
    : m_context(std::move(other.m_context)), m_ok(std::exchange(other.m_ok, false))
{
}

CryptoDigest &CryptoDigest::operator=(CryptoDigest &&other) noexcept
{
    m_context = std::move(other.m_context);
    m_ok = std::exchange(other.m_ok, false);
    return *this;
}

CryptoDigest::~CryptoDigest() = default;

CryptoDigest CryptoDigest::sha1()
{
    return CryptoDigest(EVP_sha1());
}

CryptoDigest CryptoDigest::sha256()
{
    return CryptoDigest(EVP_sha256());
}

void CryptoDigest::add(QByteArrayView bytes)
{
    // Once m_ok is false the update is skipped, so a null or finalised context never reaches
    // OpenSSL.
    m_ok = m_ok && EVP_DigestUpdate(m_context.get(), bytes.data(), size_t(bytes.size())) == 1;
}

QByteArray CryptoDigest::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool done = m_ok && EVP_DigestFinal_ex(m_context.get(), digest, &length) == 1;
    // A finalised context takes no more data: later add() calls do nothing and a second
    // hexResult() is empty.
    m_ok = false;
    if (!done)
        return {};
    // Only the bytes written count: SHA-1 fills 20, giving 40 digits.
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

QByteArray CryptoDigest::sha1Hex(QByteArrayView bytes)
{
    CryptoDigest sha1 = CryptoDigest::sha1();
    sha1.add(bytes);
    return sha1.hexResult();
}

} // namespace tesk
