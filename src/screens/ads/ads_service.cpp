/*
 * Keeps the list of house ads current: a manifest is fetched, parsed in a worker, swapped in whole
 * and then written to a cache file. initialize() sets the order, cached copy first, then the first
 * download and the timer, whose ticks run the same refresh(). Disk and network both end in
 * apply(), which replaces the list and emits changed(). Tokens order overlapping refreshes, and
 * the coroutines hold a QPointer that they test after a wait before touching members.
 */
#include "screens/ads/ads_service.h"

#include "build_settings.h"
#include "content/network/json_answer.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/storage/safe_file.h"

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <optional>

namespace tesk {

namespace {

QString &addressOverride()
{
    static QString address;
    return address;
}

// Kept apart from the address because an empty override has a meaning of its own: it turns
// downloads off, while no override falls back to the build setting.
bool &addressOverridden()
{
    static bool overridden = false;
    return overridden;
}

QString defaultCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tesk_ads_manifest.json");
}

QCoro::Task<HttpRequest::Outcome> plainGet(QString address, HttpRequest::Options options)
{
    co_return co_await HttpRequest::get(std::move(address), {}, std::move(options));
}

} // namespace

AdsService &AdsService::instance()
{
    // Held by a plain pointer without a parent, so no destructor runs for it during static
    // teardown at exit.
    static auto *service = new AdsService(nullptr);
    return *service;
}

AdsService::AdsService(QObject *parent, QString cacheFile, Fetch fetch)
    : QObject(parent),
      m_cacheFile(cacheFile.isEmpty() ? defaultCacheFile() : std::move(cacheFile)),
      m_fetch(fetch ? std::move(fetch) : Fetch(&plainGet))
{
    m_refreshTimer = Clock::instance().createTimer(this);
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] { detach(refresh(), "ads: periodic refresh"); });
}

AdsService::~AdsService() = default;

QString AdsService::manifestAddress()
{
    return addressOverridden() ? addressOverride() : QStringLiteral(TESK_ADS_MANIFEST_URL);
}

void AdsService::setManifestAddress(const QString &address)
{
    addressOverride() = address;
    addressOverridden() = true;
}

QCoro::Task<> AdsService::initialize()
{
    if (m_initialized)
        co_return;
    // Set before the first wait, so a second call made while the cache file is still being read
    // returns at once instead of starting another load and timer.
    m_initialized = true;
    QPointer<AdsService> self(this);
    co_await loadFromDisk();
    if (!self)
        co_return;
    // Not awaited: initialize() ends once the cache is read and the timer armed, however long the
    // network takes.
    detach(refresh(), "ads: first refresh");
    m_refreshTimer->start(kRefreshMs);
}

QCoro::Task<> AdsService::refresh()
{
    // Read again on each refresh, so an address set while the service runs counts from the next
    // tick.
    const QString address = manifestAddress();
    if (address.isEmpty())
        co_return; // no server configured: the cached ads stay
    QPointer<AdsService> self(this);
    // Taken before any wait, so tokens follow the order of asking. If the second of two
    // overlapping refreshes applies first, the first one's token is below m_appliedRefresh and its
    // answer is dropped.
    const Generation::Token refresh = m_refreshes.next();
    HttpRequest::Options options;
    options.timeouts.connectMs = kConnectMs;
    options.timeouts.headMs = kHeadMs;
    options.timeouts.responseMs = kBodyMs;
    options.requireUtf8 = true;
    options.maxBodyBytes = JsonAnswer::kSmall.maxBytes;
    HttpRequest::Outcome outcome;
    try {
        QCoro::Task<HttpRequest::Outcome> fetching = m_fetch(address, options);
        outcome = co_await std::move(fetching);
    } catch (...) {
        // A fetch that throws ends like a failed one: the list and the cache file stay as they
        // are.
        co_return;
    }
    // `self` comes first because the next test reads a member. Any status but 200 counts as a
    // failure, even another success code.
    if (!self || refresh < m_appliedRefresh || outcome.failure != HttpRequest::Failure::None
        || outcome.status != 200)
        co_return;
    // Read in a worker: the manifest is an answer from another machine.
    auto read = [body = outcome.body] { return readAdsManifestText(body); };
    std::optional<QList<HouseAd>> ads = co_await runInWorker(std::move(read));
    // Only a manifest that applied is kept: a broken one must not replace the good
    // copy the next start would show.
    if (!self || refresh < m_appliedRefresh || !ads)
        co_return;
    apply(std::move(*ads));
    // The check above, apply() and this mark run without a wait between them.
    m_appliedRefresh = refresh;
    // Awaited, so a refresh has ended once its manifest is stored (or could not be).
    auto saving = saveToDisk(outcome.body);
    co_await std::move(saving);
}

void AdsService::dispose()
{
    // Stops the timer alone; a refresh already under way still applies its manifest.
    m_refreshTimer->stop();
}

QList<HouseAd> AdsService::billboardAds() const
{
    QList<HouseAd> active;
    // Read once, so all ads are judged against the same instant.
    const QDateTime now = Clock::instance().now();
    for (const HouseAd &ad : m_ads)
        if (ad.type == QLatin1String("billboard") && ad.isActiveAt(now))
            active << ad;
    // Stable, so ads of equal priority keep the manifest's order: 100, 5, 100 becomes 5 and then
    // the two 100s as listed.
    std::stable_sort(active.begin(), active.end(),
                     [](const HouseAd &a, const HouseAd &b) { return a.priority < b.priority; });
    return active;
}

QCoro::Task<> AdsService::loadFromDisk()
{
    QPointer<AdsService> self(this);
    // The path is captured by value, so the worker does not touch the service, which may be gone
    // by then.
    auto read = [path = m_cacheFile]() -> std::optional<QList<HouseAd>> {
        if (!QFileInfo::exists(path))
            return std::nullopt;
        bool ok = false;
        const QByteArray bytes = SafeFile::readAll(path, &ok);
        return ok ? readAdsManifestText(bytes) : std::nullopt;
    };
    std::optional<QList<HouseAd>> ads = co_await runInWorker(std::move(read));
    // Token 0 means no download has applied yet; after one has, the stored copy is older and is
    // ignored.
    if (self && ads && m_appliedRefresh == 0)
        apply(std::move(*ads));
}

void AdsService::apply(QList<HouseAd> ads)
{
    m_ads = std::move(ads);
    emit changed();
}

QCoro::Task<bool> AdsService::saveToDisk(QByteArray text)
{
    auto write = [path = m_cacheFile, text = std::move(text)] {
        const QString folder = QFileInfo(path).absolutePath();
        // The folder has to exist before the write; when it cannot be prepared, no write is tried
        // and the result is false.
        return SafeFile::ensurePrivateDir(folder) && SafeFile::writeAtomically(path, text);
    };
    co_return co_await runInWorker(std::move(write));
}

} // namespace tesk
