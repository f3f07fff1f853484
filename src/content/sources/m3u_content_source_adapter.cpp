#include "content/sources/m3u_content_source_adapter.h"

#include "content/account/playlist_account_store.h"
#include "content/sources/m3u_epg_url_extractor.h"
#include "content/sources/m3u_lead_text.h"
#include "content/sources/m3u_validation.h"
#include "content/sources/merged_utf8_hash.h"
#include "platform/debug/debug_log.h"
#include "content/network/http_fetcher.h"
#include "platform/async/async.h"
#include "content/security/credential_masker.h"
#include "content/sources/live_epg_initializer.h"

#include <QPointer>

#include <stdexcept>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

const QString kM3uTag = QStringLiteral("[M3U]");

using Services = M3uContentSourceAdapter::Services;

// The list is the one of the cached load: only the hash, the address and the probe.
ContentSourceLoadResult unchangedResult(const QString &hash, const QString &url, std::optional<HttpProbeResult> probe)
{
    ContentSourceLoadResult result;
    result.state = ContentSourceLoadState::success;
    result.contentHash = hash;
    result.sourceUrl = url;
    result.probe = std::move(probe);
    return result;
}

// A downloaded list travels as the UTF-8 bytes of its text when the download is that
// form (the common case): its text would take twice the memory, beside the bytes the
// index keeps anyway. A download that is not (a byte-order mark, a malformed byte) and
// the packaged copy travel as text.
struct Download {
    std::optional<QString> text;
    std::optional<QByteArray> utf8;
    std::optional<HttpProbeResult> probe;
    std::optional<CryptoDigest> sha1; // begun over the body's UTF-8 form by the fetcher, when it could

    bool isValidList() const
    {
        return text ? M3uValidation::isValid(*text) : utf8 && M3uValidation::isValidUtf8(*utf8);
    }
};

// The playlist text and its probe. For the free catalogue's own address a failed
// download, or one that is no playlist, is replaced by the packaged copy.
QCoro::Task<Download> download(Services services, QString url)
{
    QCoro::Task<std::optional<HttpFetcher::FetchUtf8Result>> fetching = HttpFetcher::fetchUtf8WithProbe(url);
    std::optional<HttpFetcher::FetchUtf8Result> fetched = co_await std::move(fetching);
    Download out;
    if (fetched) {
        if (fetched->text)
            out.text = std::move(fetched->text);
        else
            out.utf8 = std::move(fetched->utf8);
        out.probe = fetched->probe;
        out.sha1 = std::move(fetched->utf8Sha1);
    }
    if (services.freeCatalog->isFreeCatalogUrl(url) && !out.isValidList()) {
        QCoro::Task<std::optional<QString>> reading = services.freeCatalog->bundledM3u();
        std::optional<QString> bundled = co_await std::move(reading);
        if (bundled && M3uValidation::isValid(*bundled)) {
            DebugLog::line(kM3uTag, QStringLiteral("free catalogue not served by ") + CredentialMasker::maskUrl(url)
                                     + QStringLiteral("; using the packaged copy"));
            out.text = std::move(bundled);
            out.utf8.reset();
            out.sha1.reset();
        }
    }
    co_return out;
}

// The list after the free catalogue's entries were added, in the form it was downloaded in.
struct MergedList {
    std::optional<QString> text; // the text road
    QByteArray utf8;             // the main road, when `text` is none
    QString hash;
    // What the reads after a load look at: the whole text, or the lead of the bytes.
    QString leadText() const { return text ? *text : m3uLeadText(utf8); }
    bool isValid() const { return text ? M3uValidation::isValid(*text) : M3uValidation::isValidUtf8(utf8); }
};

QCoro::Task<MergedList> mergeAndHash(Services services, Download fetched, QString url)
{
    MergedList merged;
    if (fetched.utf8) {
        const qsizetype downloadedBytes = fetched.utf8->size();
        QCoro::Task<QByteArray> merging = services.freeCatalog->appendFreeCatalogUtf8(std::move(*fetched.utf8), url);
        merged.utf8 = co_await std::move(merging);
        QCoro::Task<QString> hashing = mergedUtf8Hash(std::move(fetched.sha1), merged.utf8, downloadedBytes);
        merged.hash = co_await std::move(hashing);
        co_return merged;
    }
    // A download kept as text was not its text's UTF-8 form: the fetcher took no hash of it.
    QCoro::Task<QString> merging = services.freeCatalog->appendFreeCatalog(std::move(*fetched.text), url);
    merged.text = co_await std::move(merging);
    auto hashingWork = [text = *merged.text] { return QString::fromLatin1(CryptoDigest::sha1Hex(text.toUtf8())); };
    QCoro::Task<QString> hashing = runInWorker(std::move(hashingWork));
    merged.hash = co_await std::move(hashing);
    co_return merged;
}

PlaylistIndexSnapshot indexSnapshot(const Services &services)
{
    return services.indexSnapshot ? services.indexSnapshot() : PlaylistIndexSnapshot{};
}

// Account detection first: the live guide then picks up the guide source it found.
QCoro::Task<> detectAccountAndGuide(QPointer<PlaylistAccountStore> accounts,
                                    std::shared_ptr<LiveEpgInitializer> liveGuide, QString text, QString playlistId,
                                    QString playlistName, QDateTime revision)
{
    if (accounts) {
        QCoro::Task<> detecting =
                accounts->detectFromM3uContent(std::move(text), playlistId, playlistName, std::move(revision));
        co_await std::move(detecting);
    }
    if (liveGuide) {
        QCoro::Task<> refreshing = liveGuide->initialize();
        co_await std::move(refreshing);
    }
}

// Detection runs beside the result: the load does not wait for it, and its failures
// never reach the result.
void startDetection(const Services &services, QString text, const ContentSourceProfile &profile)
{
    PlaylistAccountStore *accounts = services.accounts ? services.accounts : &PlaylistAccountStore::instance();
    detach(detectAccountAndGuide(accounts, services.liveGuide, std::move(text), profile.id, profile.name,
                                 profile.updatedAt),
           "M3U account and guide detection");
}

// The list as a body for the index, with what the load reports once the index holds it.
ContentSourceLoadResult handOffOf(const Services &services, MergedList list, const QString &url,
                                  std::optional<HttpProbeResult> probe, const ContentSourceProfile &profile,
                                  bool releaseLibraryFirst, std::optional<ContentSourceLoadResult> reported)
{
    auto handOff = std::make_shared<IndexHandOff>();
    handOff->url = url;
    handOff->releaseLibraryFirst = releaseLibraryFirst;
    // The index keeps its own share of the bytes; the reads below need only the lead.
    const QString text = list.leadText();
    if (reported) {
        handOff->indexed = std::move(*reported);
    } else {
        ContentSourceLoadResult &result = handOff->indexed;
        result.state = ContentSourceLoadState::success;
        result.contentHash = list.hash;
        result.discoveredEpgUrl = M3uEpgUrlExtractor::fromContent(text);
        result.headerSample = text.left(M3uContentSourceAdapter::kHeaderSampleChars);
        result.sourceUrl = url;
        result.probe = std::move(probe);
    }
    handOff->body.hash = list.hash;
    if (list.text)
        handOff->body.text = std::move(list.text);
    else
        handOff->body.utf8 = std::move(list.utf8);
    handOff->afterIndexed = [services, text, profile] { startDetection(services, text, profile); };
    ContentSourceLoadResult pending = handOff->indexed;
    pending.handOff = std::move(handOff);
    return pending;
}

QCoro::Task<ContentSourceLoadResult> loadWith(Services services, ContentSourceProfile profile)
{
    const QString url = profile.m3uUrl.value_or(QString()).trimmed();
    if (url.isEmpty())
        co_return M3uContentSourceAdapter::missingUrlResult();

    if (profile.m3uCachedHash && profile.m3uRemoteProbe) {
        QCoro::Task<std::optional<HttpProbeResult>> probing =
            HttpFetcher::confirmUnchanged(url, profile.m3uRemoteProbe);
        std::optional<HttpProbeResult> unchanged = co_await std::move(probing);
        if (unchanged) {
            if (!indexSnapshot(services).isEmpty())
                co_return unchangedResult(*profile.m3uCachedHash, url, std::move(unchanged));
            // The server still has the cached list but the index lost it (its cache
            // was cleared): fetch it like a changed list, so that a failed download
            // is reported and the index gets the very text the hash names.
            DebugLog::line(kM3uTag, QStringLiteral("unchanged on ") + CredentialMasker::maskUrl(url)
                                     + QStringLiteral(" but nothing indexed; downloading"));
        }
    }

    QCoro::Task<Download> downloading = download(services, url);
    Download fetched = co_await std::move(downloading);
    if (!fetched.text && !fetched.utf8) {
        DebugLog::line(kM3uTag, QStringLiteral("download failed from ") + CredentialMasker::maskUrl(url));
        co_return M3uContentSourceAdapter::downloadFailedResult();
    }
    const std::optional<HttpProbeResult> probe = fetched.probe;
    QCoro::Task<MergedList> merging = mergeAndHash(services, std::move(fetched), url);
    MergedList list = co_await std::move(merging);
    const QString hash = list.hash;

    if (profile.m3uCachedHash && *profile.m3uCachedHash == hash) {
        // Same content as the cached load: index it only when the index is empty,
        // and say so when that fails rather than report a list nobody can open.
        if (indexSnapshot(services).isEmpty())
            co_return handOffOf(services, std::move(list), url, probe, profile, false, unchangedResult(hash, url, probe));
        co_return unchangedResult(hash, url, probe);
    }

    // Tested after hashing; the appended catalogue lines carry no "#EXTM3U" line, so
    // they never make a page of another kind valid.
    if (!list.isValid()) {
        DebugLog::line(kM3uTag, QStringLiteral("not an M3U playlist from ") + CredentialMasker::maskUrl(url));
        co_return M3uContentSourceAdapter::invalidFormatResult();
    }
    co_return handOffOf(services, std::move(list), url, probe, profile, true, std::nullopt);
}

} // namespace

M3uContentSourceAdapter::M3uContentSourceAdapter(Services services) : m_services(std::move(services))
{
    if (!m_services.freeCatalog)
        throw std::invalid_argument("M3uContentSourceAdapter needs the free catalogue");
}

QCoro::Task<ContentSourceLoadResult> M3uContentSourceAdapter::load(ContentSourceProfile profile)
{
    // The services are handed over by value: the load never touches the adapter
    // after its first wait.
    return loadWith(m_services, std::move(profile));
}

ContentSourceLoadResult M3uContentSourceAdapter::resultOfIndexing(const IndexHandOff &handOff,
                                                                  const PlaylistIndexSnapshot &indexed)
{
    if (!indexed.ready || !indexed.manifestTotal) {
        DebugLog::line(kM3uTag, QStringLiteral("index not built for ") + CredentialMasker::maskUrl(handOff.url));
        return ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty,
                              indexed.errorMsg.value_or(QStringLiteral("No se pudo leer la lista M3U")));
    }
    if (*indexed.manifestTotal <= 0 || !indexed.hasSectionEntries()) {
        DebugLog::line(kM3uTag, QStringLiteral("no recognisable entries from ") + CredentialMasker::maskUrl(handOff.url));
        return noRecognisedEntriesResult();
    }
    return handOff.indexed;
}

PlaylistAccountStore *M3uContentSourceAdapter::accounts() const
{
    return m_services.accounts ? m_services.accounts : &PlaylistAccountStore::instance();
}

ContentSourceLoadResult M3uContentSourceAdapter::missingUrlResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("M3U URL is missing"));
    return result;
}

ContentSourceLoadResult M3uContentSourceAdapter::supersededResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Load superseded"));
    return result;
}

ContentSourceLoadResult M3uContentSourceAdapter::downloadFailedResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::networkError, QStringLiteral("Download failed"));
    return result;
}

ContentSourceLoadResult M3uContentSourceAdapter::invalidFormatResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Invalid M3U format"));
    return result;
}

ContentSourceLoadResult M3uContentSourceAdapter::handOffRefusedResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Playlist hand-off refused"));
    return result;
}

ContentSourceLoadResult M3uContentSourceAdapter::noRecognisedEntriesResult()
{
    static const ContentSourceLoadResult result =
        ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty, QStringLiteral("La lista M3U no tiene canales reconocibles"));
    return result;
}

} // namespace tesk
