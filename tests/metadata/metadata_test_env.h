#pragma once

#include "metadata/cache/metadata_file_cache.h"
#include "platform/i18n/metadata_language.h"
#include "metadata/metadata_endpoints.h"
#include "metadata/omdb_client.h"
#include "metadata/tmdb_client.h"
#include "content/network/http_fetcher.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "support/loopback_server.h"
#include "support/scoped_preferences.h"
#include "support/test_certificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

namespace tesk::testing {

inline QByteArray metadataFixture(const char *name)
{
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/metadata/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing fixture " << name;
    return file.readAll();
}

// Local time is Bogotá (UTC-5, no summer time) so local and UTC texts differ.
class FixedTimeZone {
public:
    FixedTimeZone()
    {
        const char *old = std::getenv("TZ");
        m_old = old ? QByteArray(old) : QByteArray();
        m_had = old != nullptr;
        qputenv("TZ", "America/Bogota");
        tzset();
    }
    ~FixedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_old;
    bool m_had = false;
};

// Loopback TMDB, OMDb, fan-art and image hosts over trusted TLS, virtual time, a fresh
// preference store and secure store, and a private folder for the record files.
class MetadataTestEnv : public ::testing::Test {
protected:
    MetadataTestEnv()
        : tmdb(LoopbackServer::Tls::Trusted), omdb(LoopbackServer::Tls::Trusted),
          fanart(LoopbackServer::Tls::Trusted), images(LoopbackServer::Tls::Trusted)
    {
        HttpFetcher::Settings settings = HttpFetcher::settings();
        m_oldSettings = settings;
        settings.extraCaCertificates = {testCaCertificate()};
        HttpFetcher::setSettings(settings);
        MetadataEndpoints::set({tmdb.baseUrl(), images.baseUrl(), omdb.baseUrl(), fanart.baseUrl(), {}, {}});
        SecureStore::setInstance(&secrets);
        TmdbClient::setUserToken(std::nullopt);
        OmdbClient::setUserApiKey(std::nullopt);
        MetadataLanguage::setRequestLanguage(QStringLiteral("en-US"));
    }
    ~MetadataTestEnv() override
    {
        TmdbClient::setUserToken(std::nullopt);
        MetadataEndpoints::set(MetadataEndpoints::builtIn());
        OmdbClient::setUserApiKey(std::nullopt);
        SecureStore::setInstance(nullptr);
        HttpFetcher::setSettings(m_oldSettings);
        MetadataLanguage::setRequestLanguage(QStringLiteral("en-US"));
    }

    MetadataFileCache diskCache() const { return MetadataFileCache(folder.filePath(QStringLiteral("tesk_tmdb_cache"))); }

    // Runs the event loop, moving virtual time on by `stepMs` whenever something waits on
    // the clock no further than `stepMs` away, until `done` holds (false after 10 s real).
    bool runUntil(const std::function<bool()> &done, qint64 stepMs = 10)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > 10'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const std::optional<qint64> due = clock->nextDueMs();
            if (due && *due - clock->monotonicMs() <= stepMs)
                clock->advance(std::max<qint64>(0, *due - clock->monotonicMs()));
        }
        return true;
    }
    // Lets pending work run without moving time, for a check that nothing happens.
    void settle(int rounds = 50)
    {
        for (int i = 0; i < rounds; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }

    FixedTimeZone zone;
    ScopedManualClock clock;
    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    QTemporaryDir folder;
    LoopbackServer tmdb;
    LoopbackServer omdb;
    LoopbackServer fanart;
    LoopbackServer images;

private:
    HttpFetcher::Settings m_oldSettings;
};

} // namespace tesk::testing
