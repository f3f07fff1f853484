/*
 * Reads a panel's four catalogue lists one by one, turns them into a library in a worker, and
 * prepares the later load of the same panel's M3U export. A fast load runs the credential check,
 * readLists(), contentHash() and the mapping in that order, and a step that yields nothing usable
 * ends it with nullopt, on which the caller falls back to the export. The background half only
 * packs callables; its download starts when somebody calls them. Both halves are free coroutines
 * holding their own copies, and the one state they leave behind is the table of running exports,
 * kept by ExportInFlight and asked by exportInFlight().
 */
#include "content/sources/xtream_incremental_loader.h"

#include "content/models/content_library.h"
#include "content/sources/m3u_content_source_adapter.h"
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_catalog_mapper.h"
#include "content/sources/xtream_url_builder.h"
#include "platform/debug/debug_log.h"
#include "platform/async/async.h"
#include "content/security/credential_masker.h"

#include <QCryptographicHash>
#include <QHash>

#include <exception>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

const QString kXtreamTag = QStringLiteral("[Xtream]");

struct PanelLists {
    std::vector<Json> liveCategories;
    std::vector<Json> liveStreams;
    std::vector<Json> vodCategories;
    std::vector<Json> vodStreams;
    // The first answer refused past its bounds, in words: the lists are not used then.
    std::optional<QString> refusal;
};

// A refused answer ends the reading: a catalogue without that list would hide the refusal.
QCoro::Task<PanelLists> readLists(XtreamApiClient client)
{
    PanelLists lists;
    // Pairs each action with the member that receives its answer, so one loop serves all four
    // lists.
    const std::pair<const char *, std::vector<Json> PanelLists::*> reads[] = {
        {"get_live_categories", &PanelLists::liveCategories},
        {"get_live_streams", &PanelLists::liveStreams},
        {"get_vod_categories", &PanelLists::vodCategories},
        {"get_vod_streams", &PanelLists::vodStreams},
    };
    for (const auto &read : reads) {
        // Each answer is awaited before the next request is made, so the panel never has two of
        // these requests open at once.
        QCoro::Task<XtreamApiClient::ActionAnswer> reading = XtreamApiClient::readAction(
            client.serverUrl(), client.username(), client.password(), QString::fromLatin1(read.first));
        XtreamApiClient::ActionAnswer answer = co_await std::move(reading);
        lists.*read.second = std::move(answer.objects);
        // A refusal of get_live_streams, for example, leaves both film lists empty and their
        // requests unsent.
        if (answer.refusal) {
            lists.refusal = std::move(answer.refusal);
            break;
        }
    }
    co_return lists;
}

// Takes the profile by value, because the coroutine goes on after its first wait, when a caller's
// reference may be gone.
QCoro::Task<std::optional<ContentSourceLoadResult>> loadFast(ContentSourceProfile profile)
{
    const QString server = profile.serverUrl.value_or(QString());
    const QString username = profile.username.value_or(QString());
    const QString password = profile.password.value_or(QString());
    if (server.isEmpty() || username.isEmpty() || password.isEmpty())
        co_return std::nullopt;

    const XtreamApiClient client(server, username, password);
    QCoro::Task<bool> checking = client.pingAuth();
    const bool accepted = co_await std::move(checking);
    if (!accepted) {
        DebugLog::line(kXtreamTag, QStringLiteral("player interface refused on ") + CredentialMasker::maskUrl(server));
        co_return std::nullopt;
    }

    try {
        QCoro::Task<PanelLists> reading = readLists(client);
        PanelLists lists = co_await std::move(reading);
        if (lists.refusal) {
            DebugLog::line(kXtreamTag, QStringLiteral("fast load refused on ") + CredentialMasker::maskUrl(server)
                                     + QStringLiteral(": ") + *lists.refusal);
            co_return std::nullopt;
        }
        // One filled stream list is enough: 0 channels and 500 films go on, while categories
        // without a single stream count as nothing and send the caller to the export.
        if (lists.liveStreams.empty() && lists.vodStreams.empty()) {
            DebugLog::line(kXtreamTag, QStringLiteral("no streams listed on ") + CredentialMasker::maskUrl(server));
            co_return std::nullopt;
        }
        // Taken before the mapping, since the lists are moved into the worker's closure below and
        // their sizes mean nothing afterwards.
        const QString hash = XtreamIncrementalLoader::contentHash(
            qsizetype(lists.liveStreams.size()), qsizetype(lists.vodStreams.size()),
            qsizetype(lists.liveCategories.size()), qsizetype(lists.vodCategories.size()));

        // Tens of thousands of streams are mapped in a worker; the lists move there.
        auto mapping = [client, lists = std::move(lists)]() mutable {
            // Moving the lists out of the closure is why it is mutable, and why it can run only
            // once.
            return XtreamCatalogMapper::buildLiveAndMovies(client, std::move(lists.liveCategories),
                                                           std::move(lists.liveStreams),
                                                           std::move(lists.vodCategories), std::move(lists.vodStreams));
        };
        QCoro::Task<ContentLibrary> mapped = runInWorker(std::move(mapping));
        ContentLibrary library = co_await std::move(mapped);

        ContentSourceLoadResult result;
        result.state = ContentSourceLoadState::success;
        result.library = std::make_shared<const ContentLibrary>(std::move(library));
        result.contentHash = hash;
        // Holds the user name and password in its query, so it has to be masked before it goes
        // into a log.
        result.sourceUrl = XtreamUrlBuilder::buildPlayerApiUrl(server, username, password);
        co_return result;
    } catch (const std::exception &error) {
        DebugLog::line(kXtreamTag, QStringLiteral("fast load failed on ") + CredentialMasker::maskUrl(server)
                                 + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    // Reached only after an exception was logged above; every path inside the try block returns by
    // itself.
    co_return std::nullopt;
}

// The export addresses whose background load runs, each with its number of loads.
QHash<QString, int> &exportsInFlight()
{
    // A plain table without a lock, so counting and asking must stay on one thread.
    static QHash<QString, int> running;
    return running;
}

// Counts an export load as running for as long as it lives.
class ExportInFlight {
public:
    // The [] operator inserts a missing address with 0, so the first load of an address counts 1.
    explicit ExportInFlight(QString url) : m_url(std::move(url)) { ++exportsInFlight()[m_url]; }
    ~ExportInFlight()
    {
        // With two loads of one address the count goes from 2 to 1 and the entry stays; at 0 it is
        // removed, because exportInFlight() only looks whether the key exists.
        if (--exportsInFlight()[m_url] <= 0)
            exportsInFlight().remove(m_url);
    }
    // A copy would count down a second time for a single count up and end the entry too early.
    ExportInFlight(const ExportInFlight &) = delete;
    ExportInFlight &operator=(const ExportInFlight &) = delete;

private:
    QString m_url;
};

// Adapter and profile are held by the coroutine itself, so the callable that started it may be
// destroyed while the download runs.
QCoro::Task<ContentSourceLoadResult> loadExport(std::shared_ptr<M3uContentSourceAdapter> m3u,
                                                ContentSourceProfile profile)
{
    const QString server = profile.serverUrl.value_or(QString());
    const ContentSourceProfile exportProfile = profile.copyWith(
        {.m3uUrl = std::optional<QString>(XtreamUrlBuilder::buildM3uUrl(
             server, profile.username.value_or(QString()), profile.password.value_or(QString())))});
    // Counts from the download on until the body was handed to the index or dropped.
    auto running = std::make_shared<const ExportInFlight>(exportProfile.m3uUrl->trimmed());
    QCoro::Task<ContentSourceLoadResult> loading = m3u->load(exportProfile);
    ContentSourceLoadResult result = co_await std::move(loading);
    // With a hand-off the marker moves into it and lasts as long as the hand-off keeps it. Without
    // one it ends with this coroutine. Left out, the export would stop counting as running while
    // its body still waits for the index.
    if (result.handOff)
        result.handOff->inFlight = std::move(running);
    co_return result;
}

void logExportOutcome(const QString &server, const ContentSourceLoadResult &result)
{
    DebugLog::line(kXtreamTag, QStringLiteral("export of ") + CredentialMasker::maskUrl(server)
                             + (result.state == ContentSourceLoadState::success ? QStringLiteral(" indexed")
                                                                               : QStringLiteral(" not indexed: ")
                                                                                     + result.message.value_or(QString())));
}

} // namespace

XtreamIncrementalLoader::XtreamIncrementalLoader(std::shared_ptr<M3uContentSourceAdapter> m3u) : m_m3u(std::move(m3u))
{
}

// Uses nothing of this object, so the task may outlive the loader.
QCoro::Task<std::optional<ContentSourceLoadResult>> XtreamIncrementalLoader::tryLoadFast(ContentSourceProfile profile) const
{
    return loadFast(std::move(profile));
}

BackgroundIndexLoad XtreamIncrementalLoader::seriesInBackground(ContentSourceProfile profile) const
{
    BackgroundIndexLoad load;
    load.sourceId = profile.id;
    // The adapter is held by the load: it may outlive this loader.
    load.load = [m3u = m_m3u, profile] { return loadExport(m3u, profile); };
    // Keeps only the server address, as the log line needs no credentials.
    load.ended = [server = profile.serverUrl.value_or(QString())](const ContentSourceLoadResult &result) {
        logExportOutcome(server, result);
    };
    return load;
}

bool XtreamIncrementalLoader::exportInFlight(const QString &exportUrl)
{
    // Trimmed like the key in loadExport(); otherwise an address with a stray blank would seem
    // idle.
    return exportsInFlight().contains(exportUrl.trimmed());
}

QString XtreamIncrementalLoader::contentHash(qsizetype liveStreams, qsizetype vodStreams, qsizetype liveCategories,
                                             qsizetype vodCategories)
{
    // Counts of 1200, 300, 40 and 12 give "xtream:1200:300:40:12". Only the counts enter, so two
    // catalogues of equal sizes share a hash whatever their streams are.
    const QString text = QStringLiteral("xtream:%1:%2:%3:%4").arg(liveStreams).arg(vodStreams).arg(liveCategories).arg(vodCategories);
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace tesk
