#pragma once

#include "screens/ads/house_ad.h"
#include "content/network/http_request.h"
#include "platform/async/async.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class ClockTimer;

// The house advertisements the home billboard shows between its slides. The manifest
// is downloaded when the home screen first shows and every six hours after; the last
// manifest that applied is kept in "tesk_ads_manifest.json" in the cache folder, so
// the ads are there at once on the next start. Failures are silent: the ads in force
// stay. Lives on the UI thread; notifies after each manifest it applied.
class AdsService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 21'600'000; // six hours
    static constexpr qint64 kConnectMs = 8'000;
    static constexpr qint64 kHeadMs = 10'000;
    static constexpr qint64 kBodyMs = 10'000;

    // Downloads the manifest (the address and the request's options).
    using Fetch = std::function<QCoro::Task<HttpRequest::Outcome>(QString, HttpRequest::Options)>;

    static AdsService &instance();
    // `cacheFile` empty: the cache folder's "tesk_ads_manifest.json"; `fetch` empty:
    // HttpRequest::get.
    explicit AdsService(QObject *parent, QString cacheFile = QString(), Fetch fetch = {});
    ~AdsService() override;

    // The manifest's address: the build setting TESK_ADS_MANIFEST_URL unless set here.
    // An empty address asks for nothing (the cache file still serves).
    static QString manifestAddress();
    static void setManifestAddress(const QString &address);

    // The first call loads the cache file, starts a download and arms the six-hour
    // refresh; later calls do nothing.
    QCoro::Task<> initialize();
    // Downloads the manifest; applies it and, when it applied, stores it. Never fails.
    QCoro::Task<> refresh();
    // Stops the periodic refresh.
    void dispose();

    QList<HouseAd> ads() const { return m_ads; }
    // The active billboard ads by priority, lowest first (a new list on every read).
    QList<HouseAd> billboardAds() const;
    // The round robin of the billboard's ad slides, for the whole process: the value
    // to use now, and the counter moves on.
    int takeRoundRobin() { return m_roundRobin++; }
    int roundRobin() const { return m_roundRobin; }
    bool isInitialized() const { return m_initialized; }
    QString cacheFile() const { return m_cacheFile; }

signals:
    void changed();

private:
    QCoro::Task<> loadFromDisk();
    void apply(QList<HouseAd> ads);
    // The manifest for the next start; false when it could not be written (the one
    // stored before stays).
    QCoro::Task<bool> saveToDisk(QByteArray text);

    QString m_cacheFile;
    Fetch m_fetch;
    QList<HouseAd> m_ads;
    ClockTimer *m_refreshTimer = nullptr;
    bool m_initialized = false;
    // Refreshes in the order they were asked for, and the one whose manifest applied
    // last: an answer to an earlier one arriving after it is older and is dropped, as
    // is the stored copy read after any of them applied.
    Generation m_refreshes;
    Generation::Token m_appliedRefresh = 0;
    int m_roundRobin = 0;
};

} // namespace tesk
