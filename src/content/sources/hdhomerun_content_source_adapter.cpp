/*
 * Downloads a tuner's line-up and turns it into a library with one channel group. load checks the
 * profile and normalises the address, loadWith fetches and judges the answer, and lineupChannels
 * maps its elements through mapChannel. The failures handled here end as results with a state:
 * error for a missing host or a malformed answer, networkError for no answer, empty for no
 * channels.
 */
#include "content/sources/hdhomerun_content_source_adapter.h"

#include "content/models/content_library.h"
#include "platform/debug/debug_log.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/security/credential_masker.h"
#include "content/utils/json_text.h"

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

const QString kLabel = QStringLiteral("HDHomeRun");

// A null pointer marks an element without a name, which lineupChannels skips.
ContentItemPtr mapChannel(const Json &object)
{
    const std::optional<QString> name = JsonText::memberText(object, "GuideName");
    if (!name)
        return nullptr;
    const std::optional<QString> number = JsonText::memberText(object, "GuideNumber");
    auto channel = std::make_shared<ChannelItem>();
    // The number makes the id when there is one: "5.1" gives "hdhr_5.1" and the subtitle "Ch 5.1".
    channel->id = number ? QStringLiteral("hdhr_") + *number : HdhomerunContentSourceAdapter::unnumberedChannelId(*name);
    channel->title = *name;
    channel->sub = number ? QStringLiteral("Ch ") + *number : kLabel;
    channel->genre = kLabel;
    return channel;
}

// The address is taken by value because the coroutine frame must own it across the wait.
QCoro::Task<ContentSourceLoadResult> loadWith(QString device)
{
    // Read as JSON by the fetcher: parsed in a worker, within the bounds of a short answer.
    QCoro::Task<HttpFetcher::JsonReply> fetching =
        HttpFetcher::readJson(device + QStringLiteral("/lineup.json"), {}, JsonAnswer::kSmall);
    const HttpFetcher::JsonReply lineup = co_await std::move(fetching);
    if (lineup.refusal != json::Refusal::None)
        DebugLog::line(QStringLiteral("[HDHomeRun]"), QStringLiteral("line-up refused from ") + CredentialMasker::maskUrl(device)
                                                        + QStringLiteral(": ") + json::refusalText(lineup.refusal, JsonAnswer::kSmall));
    // A body past the size bound is one the fetcher gave up on, as it does past its own.
    if (lineup.refusal != json::Refusal::None && lineup.refusal != json::Refusal::TooLarge)
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Invalid HDHomeRun lineup format"));
    // TooLarge passes the check above, so without a value it ends here as networkError, like an
    // unreachable device.
    if (!lineup.value) {
        DebugLog::line(QStringLiteral("[HDHomeRun]"), QStringLiteral("no line-up from ") + CredentialMasker::maskUrl(device));
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::networkError, QStringLiteral("HDHomeRun device not reachable"));
    }
    ContentItemList channels = HdhomerunContentSourceAdapter::lineupChannels(*lineup.value);
    if (channels.isEmpty())
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty, QStringLiteral("No HDHomeRun channels found"));

    auto library = std::make_shared<ContentLibrary>();
    library->ch.append(ContentGroup{QStringLiteral("hdhomerun"), kLabel, QString(), std::move(channels)});
    ContentSourceLoadResult result;
    result.state = ContentSourceLoadState::success;
    result.library = std::move(library);
    co_return result;
}

} // namespace

QString HdhomerunContentSourceAdapter::deviceAddress(const QString &serverUrl)
{
    QString address = serverUrl.trimmed();
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    return address;
}

ContentItemList HdhomerunContentSourceAdapter::lineupChannels(const Json &lineup)
{
    ContentItemList channels;
    if (lineup.is_array())
        for (const Json &element : lineup)
            if (element.is_object())
                if (ContentItemPtr channel = mapChannel(element))
                    channels.append(std::move(channel));
    return channels;
}

QString HdhomerunContentSourceAdapter::unnumberedChannelId(const QString &guideName)
{
    quint32 hash = 2166136261u;
    // The cast to unsigned char matters where char is signed: byte 0xC3 would otherwise widen to
    // 0xFFFFFFC3 and change the id.
    for (const char byte : guideName.toUtf8()) {
        hash ^= quint32(static_cast<unsigned char>(byte));
        // Unsigned arithmetic wraps modulo 2^32, which the hash relies on.
        hash *= 16777619u;
    }
    // Clearing the top bit keeps the number within 0 to 2147483647; an empty name gives 2166136261
    // - 2147483648 = 18652613.
    return QStringLiteral("hdhr_") + QString::number(hash & 0x7FFFFFFFu);
}

QCoro::Task<ContentSourceLoadResult> HdhomerunContentSourceAdapter::load(ContentSourceProfile profile)
{
    // A blank host is answered without network access, and the test guarantees that serverUrl
    // holds a value below.
    if (profile.serverUrl.value_or(QString()).trimmed().isEmpty())
        return ready(ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Missing HDHomeRun host")));
    return loadWith(deviceAddress(*profile.serverUrl));
}

} // namespace tesk
