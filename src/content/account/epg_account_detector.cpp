/*
 * Turns a panel login or an M3U text into a guide source and, when the panel answers, the account
 * behind it. Both routes meet in fetchAccount, which requests player_api.php and hands the JSON
 * object to AccountInfo::fromXtreamJson; the guide address is built from the same credentials
 * without a request. The M3U route reads the text first and contacts a panel only when a stream
 * address yields credentials. Nothing but the compiled patterns outlives a call, so storing the
 * result is left to the caller.
 */
#include "content/account/epg_account_detector.h"

#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/network/url_encoding.h"
#include "content/security/credential_masker.h"
#include "platform/debug/debug_log.h"
#include "platform/regex/ecma_regex.h"

#include <QUrl>

namespace tesk {

namespace {

// Plain concatenation: `host` must come without a final slash and `path` must begin with one. Only
// the two values are encoded, so a user name "a&b" is sent as "a%26b" and cannot start a new
// parameter.
QString panelAddress(const QString &host, const QString &path, const QString &username, const QString &password)
{
    return host + path + QLatin1Char('?')
        + UrlEncoding::formQuery({{QStringLiteral("username"), username}, {QStringLiteral("password"), password}});
}

// The parameters are taken by value because the coroutine is suspended during the request and
// still needs them afterwards.
QCoro::Task<std::optional<AccountInfo>> fetchAccount(EpgAccountDetector::XtreamCredentials credentials,
                                                         QString playlistId, QString playlistName)
{
    // Read as JSON by the fetcher: parsed in a worker, within the bounds of an account answer.
    const QString url = credentials.playerApiUrl();
    const HttpFetcher::JsonReply reply = co_await HttpFetcher::readJson(url, {}, JsonAnswer::kSmall);
    // A refusal is only logged here; the check on the value below decides the result. The address
    // is masked because its query holds the password.
    if (reply.refusal != json::Refusal::None)
        DebugLog::line(QStringLiteral("[Accounts]"), QStringLiteral("panel answer refused from ") + CredentialMasker::maskUrl(url)
                                                       + QStringLiteral(": ") + json::refusalText(reply.refusal, JsonAnswer::kSmall));
    if (!reply.value || !reply.value->is_object())
        co_return std::nullopt;
    co_return AccountInfo::fromXtreamJson(*reply.value, playlistId, playlistName, credentials.host);
}

EpgSource panelGuide(const QString &playlistId, const QString &url)
{
    return EpgSource{playlistId, url, EpgFormat::xmltv, true};
}

} // namespace

QString EpgAccountDetector::XtreamCredentials::playerApiUrl() const
{
    return panelAddress(host, QStringLiteral("/player_api.php"), username, password);
}

QString EpgAccountDetector::XtreamCredentials::epgUrl() const
{
    return panelAddress(host, QStringLiteral("/xmltv.php"), username, password);
}

QCoro::Task<EpgAccountDetectionResult> EpgAccountDetector::detectFromXtreamLogin(QString serverUrl, QString password,
                                                                                    QString playlistId,
                                                                                    QString playlistName,
                                                                                    QString username)
{
    QString host = serverUrl.trimmed();
    if (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    const XtreamCredentials credentials{host, username, password};
    EpgAccountDetectionResult result;
    result.account = co_await fetchAccount(credentials, playlistId, playlistName);
    // Set whether or not an account came back, since building the address needs no answer from the
    // panel.
    result.epgSource = panelGuide(playlistId, credentials.epgUrl());
    co_return result;
}

std::optional<QString> EpgAccountDetector::headerGuideFromContent(const QString &content)
{
    static const QRegularExpression urlTvg =
        EcmaRegex::compile(QStringLiteral("url-tvg=\"([^\"]+)\""), EcmaRegex::IgnoreCase);
    static const QRegularExpression xTvgUrl =
        EcmaRegex::compile(QStringLiteral("x-tvg-url=\"([^\"]+)\""), EcmaRegex::IgnoreCase);
    // A view avoids copying the text. An attribute whose closing quote lies past the limit does
    // not match, as the patterns require that quote.
    const QStringView head = QStringView(content).left(kHeaderGuideChars);
    for (const QRegularExpression *pattern : {&urlTvg, &xTvgUrl}) {
        const QRegularExpressionMatch match = pattern->match(head);
        if (!match.hasMatch())
            continue;
        const QString url = match.captured(1).trimmed();
        if (!url.isEmpty())
            return url;
        // A url-tvg of blanks alone ends the search here. An empty url-tvg="" does not match at
        // all, so x-tvg-url is still tried.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<EpgAccountDetector::XtreamCredentials> EpgAccountDetector::credentialsFromContent(const QString &content)
{
    static const QRegularExpression streamUrl = EcmaRegex::compile(
        QStringLiteral("^(https?://[^/]+)/([^/]+)/([^/]+)/(\\d+)(\\.ts|\\.m3u8|\\.mp4)?$"), EcmaRegex::IgnoreCase);
    int considered = 0;
    qsizetype start = 0;
    while (start <= content.size() && considered < kCredentialLines) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = content.size();
        // Trimming also takes off the carriage return of a CRLF line. When the last line has no
        // line feed, `start` moves past the size and ends the loop.
        const QStringView line = QStringView(content).mid(start, end - start).trimmed();
        start = end + 1;
        if (!line.startsWith(QLatin1String("http")))
            continue;
        // Counted before the match, so the limit covers address lines tried, not those that fit;
        // "#EXTINF" lines cost nothing.
        ++considered;
        const QRegularExpressionMatch match = streamUrl.match(line);
        // A host part with user information ("user:pass@") is no panel address: its
        // secret would end up in the stored account's server address.
        if (!match.hasMatch() || match.capturedView(1).contains(u'@'))
            continue;
        // The path parts are address text: decode them, so that they are encoded once
        // (as form values) in the panel addresses.
        return XtreamCredentials{match.captured(1), QUrl::fromPercentEncoding(match.captured(2).toUtf8()),
                                 QUrl::fromPercentEncoding(match.captured(3).toUtf8())};
    }
    return std::nullopt;
}

QCoro::Task<EpgAccountDetectionResult> EpgAccountDetector::detectFromM3uContent(QString content, QString playlistId,
                                                                                   QString playlistName)
{
    EpgAccountDetectionResult result;
    // The header guide stands as the result when no stream address gives credentials.
    if (const std::optional<QString> headerGuide = headerGuideFromContent(content))
        result.epgSource = panelGuide(playlistId, *headerGuide);
    const std::optional<XtreamCredentials> credentials = credentialsFromContent(content);
    if (!credentials)
        co_return result;
    result.account = co_await fetchAccount(*credentials, playlistId, playlistName);
    // Replaces a header guide even when the account request gave nothing.
    result.epgSource = panelGuide(playlistId, credentials->epgUrl());
    co_return result;
}

} // namespace tesk
