#pragma once

#include "platform/storage/secure_store.h"

#include <QByteArray>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tesk::testing {

// Runs a test with the local time zone far from UTC (UTC+14, no tz database needed),
// so local and UTC times differ by most of a day.
class ScopedFarTimeZone {
public:
    ScopedFarTimeZone()
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", "XYZ-14", 1);
        tzset();
    }
    ~ScopedFarTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// An in-memory secure store that counts reads (a locked check must not even read).
class CountingSecureStore final : public SecureStore {
public:
    QCoro::Task<SecureStoreResult> read(QString key) override
    {
        ++reads;
        return inner.read(std::move(key));
    }
    QCoro::Task<SecureStoreResult> write(QString key, QString value) override { return inner.write(std::move(key), std::move(value)); }
    QCoro::Task<SecureStoreResult> remove(QString key) override
    {
        if (refuseRemovals)
            co_return SecureStoreResult::failure(SecureStoreResult::Status::Failed, QStringLiteral("refused"));
        co_return co_await inner.remove(std::move(key));
    }

    InMemorySecureStore inner;
    int reads = 0;
    bool refuseRemovals = false; // removals fail while reads and writes work
};

} // namespace tesk::testing
