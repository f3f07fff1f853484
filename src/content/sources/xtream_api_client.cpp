#include "content/sources/xtream_api_client.h"

#include "content/sources/xtream_url_builder.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/network/url_encoding.h"

namespace tesk {

XtreamApiClient::XtreamApiClient(const QString &serverUrl, QString username, QString password)
    : m_serverUrl(XtreamUrlBuilder::normalizeServerUrl(serverUrl)), m_username(std::move(username)),
      m_password(std::move(password))
{
}

QCoro::Task<XtreamApiClient::ActionAnswer> XtreamApiClient::readAction(QString serverUrl, QString username,
                                                                       QString password, QString action)
{
    const QString url = XtreamUrlBuilder::buildPlayerApiActionUrl(serverUrl, username, password, action);
    // The stream lists are a panel's catalogue; the category lists are short.
    const json::Bounds bounds =
        action.endsWith(QLatin1String("_streams")) ? JsonAnswer::kCatalog : JsonAnswer::kSmall;
    HttpFetcher::JsonReply reply = co_await HttpFetcher::readJson(url, {}, bounds);
    ActionAnswer answer;
    // An answer that came but cannot be read is no empty list: read as one, a panel
    // whose streams could not be read would load without them and say nothing.
    if (reply.refusal != json::Refusal::None)
        answer.refusal = action + QStringLiteral(" answer ") + json::refusalText(reply.refusal, bounds);
    if (!reply.value || !reply.value->is_array())
        co_return answer;
    // The answer's own elements, neither copied nor moved into a second list of its
    // size: a large panel answers with hundreds of thousands of streams.
    answer.objects = std::move(reply.value->get_ref<Json::array_t &>());
    std::erase_if(answer.objects, [](const Json &element) { return !element.is_object(); });
    co_return answer;
}

QCoro::Task<std::vector<Json>> XtreamApiClient::fetchAction(QString serverUrl, QString username, QString password,
                                                            QString action)
{
    ActionAnswer answer = co_await readAction(std::move(serverUrl), std::move(username), std::move(password),
                                              std::move(action));
    co_return std::move(answer.objects);
}

// The list reads copy the fields first: the client may be gone when the answer comes.
QCoro::Task<std::vector<Json>> XtreamApiClient::getLiveCategories() const
{
    return fetchAction(m_serverUrl, m_username, m_password, QStringLiteral("get_live_categories"));
}

QCoro::Task<std::vector<Json>> XtreamApiClient::getLiveStreams() const
{
    return fetchAction(m_serverUrl, m_username, m_password, QStringLiteral("get_live_streams"));
}

QCoro::Task<std::vector<Json>> XtreamApiClient::getVodCategories() const
{
    return fetchAction(m_serverUrl, m_username, m_password, QStringLiteral("get_vod_categories"));
}

QCoro::Task<std::vector<Json>> XtreamApiClient::getVodStreams() const
{
    return fetchAction(m_serverUrl, m_username, m_password, QStringLiteral("get_vod_streams"));
}

namespace {
QCoro::Task<bool> answersWithList(QString url)
{
    const std::optional<Json> answer = co_await HttpFetcher::getJsonList(url);
    co_return answer.has_value();
}
} // namespace

QCoro::Task<bool> XtreamApiClient::pingAuth() const
{
    return answersWithList(XtreamUrlBuilder::buildPlayerApiActionUrl(m_serverUrl, m_username, m_password,
                                                                     QStringLiteral("get_live_categories")));
}

QString XtreamApiClient::streamUrl(const QString &kind, qint64 streamId, const std::optional<QString> &extension,
                                   const QString &defaultExtension) const
{
    // The extension comes from the panel's answer: encoded, it stays inside its segment.
    const QString ext = extension && !extension->isEmpty() ? UrlEncoding::component(*extension) : defaultExtension;
    return m_serverUrl + QLatin1Char('/') + kind + QLatin1Char('/') + UrlEncoding::component(m_username)
        + QLatin1Char('/') + UrlEncoding::component(m_password) + QLatin1Char('/') + QString::number(streamId)
        + QLatin1Char('.') + ext;
}

QString XtreamApiClient::liveStreamUrl(qint64 streamId, const std::optional<QString> &extension) const
{
    return streamUrl(QStringLiteral("live"), streamId, extension, QStringLiteral("ts"));
}

QString XtreamApiClient::movieStreamUrl(qint64 streamId, const std::optional<QString> &extension) const
{
    return streamUrl(QStringLiteral("movie"), streamId, extension, QStringLiteral("mp4"));
}

} // namespace tesk
