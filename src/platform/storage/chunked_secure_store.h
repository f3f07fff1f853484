#pragma once

#include "platform/storage/secure_store.h"

#include <QStringList>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>

namespace tesk {

// The flat entries of an operating-system secret service: one small text value
// per key. Implemented by the keychain backend and by test fakes.
class SecretEntries {
public:
    virtual ~SecretEntries() = default;
    // NotFound when the key holds nothing.
    virtual QCoro::Task<SecureStoreResult> readEntry(QString key) = 0;
    virtual QCoro::Task<SecureStoreResult> writeEntry(QString key, QString value) = 0;
    // A missing key may answer Ok or NotFound: not every service tells the difference.
    virtual QCoro::Task<SecureStoreResult> removeEntry(QString key) = 0;
};

// A SecureStore over size-limited entries. The Windows credential store takes at
// most 2,560 bytes per entry, so a longer value is split into parts of at most
// kMaxEntryBytes UTF-8 bytes (cut between code points, so every part is valid
// text) stored under derived keys, and the key itself holds a small header
// "tesk-chunks:v1:<count>:<set>".
//
// Parts alternate between two sets ("a" and "b"): a new long value is written to
// the set the current value does not use, and only then does the header switch
// over. A write that fails or is cut short half way therefore leaves the previous
// value whole, and a read never mixes parts of two values. Operations run one at
// a time, in call order.
class ChunkedSecureStore : public SecureStore {
public:
    static constexpr int kMaxEntryBytes = 2000;
    // Far above any secret the product keeps (about 2 MB); a header claiming more is damaged.
    static constexpr int kMaxChunks = 1000;

    explicit ChunkedSecureStore(std::unique_ptr<SecretEntries> entries);

    QCoro::Task<SecureStoreResult> read(QString key) override;
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override;
    QCoro::Task<SecureStoreResult> remove(QString key) override;

    // Splits `text` into pieces of at most `maxBytes` UTF-8 bytes, never inside a
    // code point. An empty text gives no pieces.
    static QStringList splitUtf8(const QString &text, int maxBytes);
    // Key of part `index` (from 0) of `key` in part set `set` ('a' or 'b').
    static QString chunkKey(const QString &key, QChar set, int index);

private:
    struct Header {
        int count = 0;
        QChar set;
    };
    // Hands out the store to one operation at a time, first come first served.
    class Turnstile {
    public:
        struct Entry {
            Turnstile *turnstile;
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<> handle);
            void await_resume() const noexcept {}
        };
        class Pass {
        public:
            explicit Pass(Turnstile *turnstile) : m_turnstile(turnstile) {}
            Pass(const Pass &) = delete;
            Pass &operator=(const Pass &) = delete;
            ~Pass() { m_turnstile->leave(); }

        private:
            Turnstile *m_turnstile;
        };
        Entry enter() { return Entry{this}; }

    private:
        void leave();
        bool m_busy = false;
        std::deque<std::coroutine_handle<>> m_waiting;
    };

    static QString headerText(const Header &header);
    static bool looksLikeHeader(const QString &value);
    static std::optional<Header> parseHeader(const QString &value);

    QCoro::Task<SecureStoreResult> readUnlocked(QString key);
    QCoro::Task<SecureStoreResult> writeUnlocked(QString key, QString value);
    QCoro::Task<SecureStoreResult> removeUnlocked(QString key);
    // Removes parts [from, to) of a set, last first, so that what a failure leaves
    // behind is always a run starting at part 0.
    QCoro::Task<SecureStoreResult> removeChunks(QString key, QChar set, int from, int to);
    // Removes parts of `set` from `from` on that an interrupted earlier write left behind.
    QCoro::Task<> removeLeftovers(QString key, QChar set, int from);

    std::unique_ptr<SecretEntries> m_entries;
    Turnstile m_turnstile;
};

} // namespace tesk
