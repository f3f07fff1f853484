#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

struct evp_md_ctx_st;
struct evp_md_st;

namespace tesk {

// A message digest through libcrypto, fed in pieces: its hardware-assisted SHA-1 and
// SHA-256 keep pace with the network and the disk, where QCryptographicHash's
// portable ones make hashing the slowest step of a large download.
class CryptoDigest {
public:
    static CryptoDigest sha1();
    static CryptoDigest sha256();

    // A copy goes on from the same state, independently of the original.
    CryptoDigest(const CryptoDigest &other);
    CryptoDigest &operator=(const CryptoDigest &other);
    CryptoDigest(CryptoDigest &&) noexcept;
    CryptoDigest &operator=(CryptoDigest &&) noexcept;
    ~CryptoDigest();

    void add(QByteArrayView bytes);
    // Lower-case hex. Ends the computation; empty when the digest failed (which then
    // matches no real digest).
    QByteArray hexResult();

    // SHA-1 of `bytes` in one step, as hexResult() gives it.
    static QByteArray sha1Hex(QByteArrayView bytes);

private:
    explicit CryptoDigest(const evp_md_st *type);

    struct FreeContext {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> m_context;
    bool m_ok = false;
};

} // namespace tesk
