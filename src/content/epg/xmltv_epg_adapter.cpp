/*
 * Loads a playlist's programme guide through a chain of coroutines and publishes it in the shared
 * EpgCache. loadEpg asks the stored guide first, then walks the download addresses, and turns back
 * to the stored guide only when the last attempt failed. Both routes do their heavy work in a
 * worker on values handed to it, then ask keeps() before publishing, since the playlist may change
 * while they are suspended. load() passes on only state and message; the guide itself travels
 * through EpgCache.
 */
#include "content/epg/xmltv_epg_adapter.h"

#include "content/utils/string_utils.h"

#include "content/epg/epg_cache_repository.h"
#include "content/models/content_library.h"
#include "content/epg/epg_cache.h"
#include "content/epg/iptv_performance_settings.h"
#include "content/xml/xml_text_source.h"
#include "content/epg/xmltv_document_parser.h"
#include "content/sources/m3u_epg_url_extractor.h"
#include "platform/debug/debug_log.h"
#include "platform/debug/perf_log.h"
#include "content/network/http_fetcher.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "content/security/credential_masker.h"

#include <QElapsedTimer>
#include <QUrl>

namespace tesk {

namespace {

const QString kEpgTag = QStringLiteral("[EPG]");

EpgLoadResult failure(EpgLoadState state, const char *message)
{
    return EpgLoadResult{state, std::nullopt, QString::fromUtf8(message)};
}

// The switch has no default label, so a compiler can warn when a new state is left out; the return
// after it covers a value outside the enumerators.
ContentSourceLoadState mapState(EpgLoadState state)
{
    switch (state) {
    case EpgLoadState::success:
        return ContentSourceLoadState::success;
    case EpgLoadState::empty:
        return ContentSourceLoadState::empty;
    case EpgLoadState::error:
        return ContentSourceLoadState::error;
    case EpgLoadState::networkError:
        return ContentSourceLoadState::networkError;
    }
    return ContentSourceLoadState::error;
}

} // namespace

XmltvEpgAdapter::XmltvEpgAdapter() = default;

XmltvEpgAdapter::XmltvEpgAdapter(Services services) : m_services(std::move(services)) {}

EpgLoadResult XmltvEpgAdapter::noUrlResult()
{
    return failure(EpgLoadState::empty, "No EPG URL configured");
}

EpgLoadResult XmltvEpgAdapter::downloadFailedResult()
{
    return failure(EpgLoadState::networkError, "EPG download failed");
}

EpgLoadResult XmltvEpgAdapter::invalidFormatResult()
{
    return failure(EpgLoadState::error, "Invalid XMLTV format");
}

EpgLoadResult XmltvEpgAdapter::noProgramsResult()
{
    return failure(EpgLoadState::empty, "No EPG programs found");
}

// The state is empty rather than an error, so loadEpg does not answer a dropped last attempt with
// the stored guide.
EpgLoadResult XmltvEpgAdapter::droppedResult()
{
    return failure(EpgLoadState::empty, "EPG no longer wanted");
}

// The id is taken by value because a coroutine's frame keeps its own copy across suspensions,
// where a reference could dangle.
QCoro::Task<bool> XmltvEpgAdapter::keeps(QString playlistId) const
{
    if (!m_services.keepResult)
        co_return true;
    co_return co_await m_services.keepResult(std::move(playlistId));
}

// An injected repository is borrowed, not owned: it must outlive the adapter and every load still
// running.
EpgCacheRepository &XmltvEpgAdapter::cache() const
{
    return m_services.cache ? *m_services.cache : EpgCacheRepository::instance();
}

// Static and fed only by its arguments, so loadStored can run it in a worker without touching the
// adapter.
EpgLibrary XmltvEpgAdapter::applyEpgWindow(const EpgLibrary &library, bool cut, qint64 nowMs)
{
    if (!cut)
        return library;
    const EpgWindow window = EpgWindow::around(nowMs, IptvPerformanceSettings::kWindowHoursOn);
    return library.trimmedToWindow(window.fromMs, window.toMs);
}

QStringList XmltvEpgAdapter::attemptAddresses(const ContentSourceProfile &profile)
{
    QString primary = StringUtils::trimmedOrEmpty(profile.epgUrl);
    // Without a guide address the playlist address itself becomes the first candidate; only when
    // both are blank is the list empty, which loadEpg reports as noUrlResult.
    if (primary.isEmpty())
        primary = StringUtils::trimmedOrEmpty(profile.m3uUrl);
    if (primary.isEmpty())
        return {};
    QStringList candidates{primary};
    const QString m3uUrl = StringUtils::trimmedOrEmpty(profile.m3uUrl);
    if (!m3uUrl.isEmpty()) {
        for (const QString &sibling : M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(m3uUrl)) {
            if (!candidates.contains(sibling))
                candidates.append(sibling);
        }
    }
    QStringList attempts;
    for (const QString &candidate : candidates) {
        attempts.append(candidate);
        const QUrl url(candidate);
        if (url.isValid() && url.scheme().compare(QStringLiteral("http"), Qt::CaseInsensitive) == 0) {
            QUrl secure = url;
            secure.setScheme(QStringLiteral("https"));
            attempts.append(secure.toString());
        }
    }
    return attempts;
}

QCoro::Task<EpgLoadResult> XmltvEpgAdapter::loadEpg(ContentSourceProfile profile) const
{
    const QStringList attempts = attemptAddresses(profile);
    if (attempts.isEmpty())
        co_return noUrlResult();

    // A value here is not always a success: loadStored also returns droppedResult, which ends the
    // load before any download starts.
    std::optional<EpgLoadResult> fresh = co_await loadFresh(profile.id);
    if (fresh)
        co_return std::move(*fresh);

    EpgLoadResult last = downloadFailedResult();
    for (const QString &address : attempts) {
        // Each attempt overwrites the one before, so the last alone decides what follows. Failed
        // then empty returns the empty result; empty then failed goes on to the stored guide.
        last = co_await tryLoadSingleEpg(profile.id, address);
        if (last.state == EpgLoadState::success)
            co_return last;
    }
    // A host that answered with a guide holding nothing near now (or a playlist left
    // meanwhile) is an answer; a download or guide that failed is not. The stored guide
    // stays until a new one replaces it: expired, it still covers the hours ahead, where
    // none would leave the guide rows blank while the host is down.
    if (last.state != EpgLoadState::networkError && last.state != EpgLoadState::error)
        co_return last;
    std::optional<EpgLoadResult> kept = co_await loadStored(profile.id, StoredAge::any);
    if (kept) {
        DebugLog::line(kEpgTag, QStringLiteral("no new guide; the stored one is kept"));
        co_return std::move(*kept);
    }
    co_return last;
}

QCoro::Task<ContentSourceLoadResult> XmltvEpgAdapter::load(ContentSourceProfile profile)
{
    const EpgLoadResult result = co_await loadEpg(std::move(profile));
    if (result.state == EpgLoadState::success && result.library) {
        // Handed to the shared guide again; its index is reused when it is the same guide.
        EpgCache &guide = EpgCache::instance();
        // loadEpg has already published this guide, so normally both are the same and the index
        // need not be rebuilt. The index is passed as a separate copy, because update() changes
        // the guide it comes from.
        if (guide.library().sameAs(*result.library))
            guide.update(*result.library, EpgProgramsIndex(guide.index()));
        else
            guide.update(*result.library);
    }
    ContentSourceLoadResult out;
    out.state = mapState(result.state);
    out.library = std::make_shared<const ContentLibrary>();
    out.message = result.message;
    out.noSourceConfigured = false;
    co_return out;
}

QCoro::Task<EpgLoadResult> XmltvEpgAdapter::tryLoadSingleEpg(QString playlistId, QString address) const
{
    std::optional<QByteArray> body;
    if (m_services.fetchBytes)
        body = co_await m_services.fetchBytes(address);
    else
        body = co_await HttpFetcher::fetchBytes(address);
    // An empty body counts as a failed download, not as an empty guide, so loadEpg may still fall
    // back to the stored one.
    if (!body || body->isEmpty()) {
        DebugLog::line(kEpgTag, QStringLiteral("download failed from ") + CredentialMasker::maskUrl(address));
        co_return downloadFailedResult();
    }
    co_return co_await parseAndStore(std::move(playlistId), std::move(address), std::move(*body));
}

QCoro::Task<std::optional<EpgLoadResult>> XmltvEpgAdapter::loadFresh(QString playlistId) const
{
    std::optional<EpgLoadResult> fresh = co_await loadStored(std::move(playlistId), StoredAge::fresh);
    co_return fresh;
}

QCoro::Task<std::optional<EpgLoadResult>> XmltvEpgAdapter::loadStored(QString playlistId, StoredAge age) const
{
    std::optional<EpgCacheEntry> cached = co_await cache().get(playlistId);
    if (!cached || (age == StoredAge::fresh && cached->expired()))
        co_return std::nullopt;
    // The window cut and the lookup index of a large guide are built in a worker.
    const bool cut = IptvPerformanceSettings::instance().enabled();
    const qint64 now = Clock::instance().nowMs();
    // The lambda owns the library and carries the setting and the time as values read beforehand,
    // so the worker shares nothing with this coroutine.
    auto prepare = [stored = std::move(cached->library), cut, now] {
        return EpgCache::indexed(applyEpgWindow(stored, cut, now));
    };
    EpgCache::Indexed restored = co_await runInWorker(std::move(prepare));
    // Asked after the worker, not before it, so that the answer is current when the shared guide
    // is replaced.
    const bool kept = co_await keeps(playlistId);
    if (!kept)
        co_return droppedResult();
    EpgCache::instance().update(restored.library, std::move(restored.index));
    co_return EpgLoadResult{EpgLoadState::success, std::move(restored.library), std::nullopt};
}

QCoro::Task<EpgLoadResult> XmltvEpgAdapter::parseAndStore(QString playlistId, QString address, QByteArray body) const
{
    XmltvParseInput input;
    // Must come before the move below, as it inspects the body.
    input.gzip = isGzipGuide(address, body);
    input.body = std::move(body);
    input.window = EpgWindow::around(Clock::instance().nowMs(),
                                     IptvPerformanceSettings::instance().guideWindowHours());
    // The limit for downloaded bodies also bounds the inflated text, so a small gzip body cannot
    // expand past it.
    input.maxInflatedBytes = HttpFetcher::settings().maxBodyBytes;
    // Guide and index are built together in the worker and must stay a pair: the index is made
    // from exactly this library.
    struct Parsed {
        XmltvParseResult result;
        EpgProgramsIndex index;
    };
    Parsed parsed;
    QElapsedTimer stopwatch;
    stopwatch.start();
    // An exception thrown in the worker surfaces at the co_await and is reported as an invalid
    // guide, so the next address is still tried.
    try {
        auto parse = [work = std::move(input)] {
            Parsed out{parseXmltvDocument(work), EpgProgramsIndex()};
            out.index = EpgProgramsIndex::fromLibrary(out.result.library);
            return out;
        };
        parsed = co_await runInWorker(std::move(parse));
    } catch (...) {
        co_return invalidFormatResult();
    }
    PerfLog::log(QStringLiteral("EPG parse"), stopwatch);
    if (parsed.result.outcome == XmltvParseResult::Outcome::TooLarge) {
        DebugLog::line(kEpgTag, QStringLiteral("guide too large from ") + CredentialMasker::maskUrl(address));
        co_return downloadFailedResult();
    }
    if (parsed.result.outcome != XmltvParseResult::Outcome::Ok) {
        DebugLog::line(kEpgTag, QStringLiteral("invalid guide from ") + CredentialMasker::maskUrl(address)
                                 + QStringLiteral(": ") + parsed.result.error);
        co_return invalidFormatResult();
    }
    EpgLibrary library = parsed.result.library;
    // Returning before the write keeps a guide without programmes from replacing the stored one.
    if (!library.hasPrograms())
        co_return noProgramsResult();

    // This first check guards the file cache, the second one below guards the shared guide.
    const bool kept = co_await keeps(playlistId);
    if (!kept)
        co_return droppedResult();
    // Restarted so that the logged write time leaves out the parse and the wait for keeps().
    stopwatch.restart();
    co_await cache().put(playlistId, library);
    PerfLog::log(QStringLiteral("EPG cache write"), stopwatch);
    // The write of a large guide takes a while: the playlist may have been left meanwhile.
    const bool stillKept = co_await keeps(playlistId);
    if (!stillKept)
        co_return droppedResult();
    EpgCache::instance().update(library, std::move(parsed.index));
    co_return EpgLoadResult{EpgLoadState::success, std::move(library), std::nullopt};
}

} // namespace tesk
