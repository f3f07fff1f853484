/*
 * Turns loosely written expiry notes into a date, and splits a panel's export address into its
 * credentials and origin. The search for a date goes from the most explicit place to the vaguest:
 * the address's query, then attributes of header lines, then comments that mention expiry. Each of
 * these ends in the same value reader, and a value it cannot read lets the search go on instead of
 * ending it. The first readable date wins; dates are not compared, and one already past is
 * returned like any other.
 */
#include "content/sources/m3u_expiry_extractor.h"
#include "content/network/web_address.h"

#include "content/sources/xtream_url_builder.h"
#include "content/network/url_encoding.h"
#include "platform/regex/ecma_regex.h"
#include "content/utils/iso_date_time.h"
#include "content/utils/json_text.h"

#include <QUrl>

namespace tesk {

namespace {

// Counts below this (2000-01-01T00:00:00Z) are not expiry dates.
constexpr qint64 kEarliestSeconds = 946'684'800;
// Counts above this are milliseconds.
constexpr qint64 kLargestSeconds = 9'999'999'999;

// Expects digits only. A count too long for 64 bits gives none. 1767225600000 is above
// kLargestSeconds, so it is divided to 1767225600, the start of 2026 in UTC; 20251231 stays a
// count of seconds, falls below kEarliestSeconds and gives none.
std::optional<QDateTime> fromEpochCount(const QString &digits)
{
    bool ok = false;
    qint64 seconds = digits.toLongLong(&ok);
    if (!ok || seconds <= 0)
        return std::nullopt;
    if (seconds > kLargestSeconds)
        seconds /= 1000;
    if (seconds < kEarliestSeconds)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

std::optional<QDateTime> fromHeaderLine(const QString &line)
{
    static const QRegularExpression attribute = EcmaRegex::compile(
        QStringLiteral("(?:expire|exp_date|expiry|expires|expiration|valid_until|vencimiento)\\s*=\\s*[\"']?([^\"'\\s,]+)[\"']?"),
        EcmaRegex::IgnoreCase);
    // Only the line's first match is read. The value ends at a quote, blank or comma, so
    // expires="2025-12-31 23:59" hands on just "2025-12-31".
    const QRegularExpressionMatch match = attribute.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return M3uExpiryExtractor::parseDateValue(match.captured(1));
}

// A cheap test on word stems that decides whether a comment is searched for a date at all. Without
// it, a date or large number in an unrelated "#" line could be taken for the expiry.
bool mentionsExpiry(const QString &line)
{
    static const QStringList kWords{QStringLiteral("expir"),       QStringLiteral("venc"),
                                    QStringLiteral("valid until"), QStringLiteral("valid_until"),
                                    QStringLiteral("expire"),      QStringLiteral("exp_date"),
                                    QStringLiteral("exp date")};
    const QString lower = line.toLower();
    for (const QString &word : kWords)
        if (lower.contains(word))
            return true;
    return false;
}

std::optional<QDateTime> fromComment(const QString &line)
{
    // Skips "#" and blanks in any mix, so "## # Vence: 31/12/2025" is read from "Vence" on.
    qsizetype start = 0;
    while (start < line.size() && (line[start] == QLatin1Char('#') || line[start].isSpace()))
        ++start;
    return M3uExpiryExtractor::fromFreeText(line.mid(start).trimmed());
}

} // namespace

std::optional<QDateTime> M3uExpiryExtractor::parseDateValue(const QString &value)
{
    // Blank text, "0", "null" and the all-zero date stand for no expiry, so they give none before
    // any format is tried.
    const QString text = value.trimmed();
    if (text.isEmpty() || text == QLatin1String("0") || text == QLatin1String("null")
        || text.startsWith(QLatin1String("0000-00-00")))
        return std::nullopt;

    static const QRegularExpression digitsOnly = EcmaRegex::compile(QStringLiteral("^\\d+$"));
    // Bare digits are settled here: a count that is out of range gives none and is not tried as a
    // written date.
    if (containsMatch(text, digitsOnly))
        return fromEpochCount(text);

    static const QRegularExpression yearFirst = EcmaRegex::compile(
        QStringLiteral("^(?:19|20)\\d{2}[-/.](?:0?[1-9]|1[0-2])[-/.](?:0?[1-9]|[12]\\d|3[01])"));
    // The pattern is not anchored at its end, so text after the date is allowed. "2025/12/31
    // 23:59" becomes "2025-12-31 23:59" and is cut at the blank to "2025-12-31"; a time or zone
    // after the date is dropped, also for ISO text with "T".
    if (containsMatch(text, yearFirst)) {
        QString date = text;
        date.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
        static const QRegularExpression cut = EcmaRegex::compile(QStringLiteral("[\\sT]"));
        const qsizetype end = date.indexOf(cut);
        if (end >= 0)
            date.truncate(end);
        return IsoDateTime::parse(date);
    }

    static const QRegularExpression dayFirst = EcmaRegex::compile(
        QStringLiteral("^(?:0?[1-9]|[12]\\d|3[01])[-/.](?:0?[1-9]|1[0-2])[-/.](?:19|20)\\d{2}"));
    // Day before month: "03/04/2025" is 3 April. The separators are made equal first, so
    // "31.12.2025" splits into 31, 12 and 2025. If a piece is not an integer, the unchanged text
    // goes on to the ISO reading below.
    if (containsMatch(text, dayFirst)) {
        QString date = text;
        date.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
        const QStringList pieces = date.split(QLatin1Char('/'));
        if (pieces.size() >= 3) {
            const auto day = JsonText::parseInteger(pieces[0]);
            const auto month = JsonText::parseInteger(pieces[1]);
            const auto year = JsonText::parseInteger(pieces[2]);
            if (day && month && year)
                return IsoDateTime::localMidnight(int(*year), int(*month), int(*day));
        }
    }

    return IsoDateTime::parse(text);
}

std::optional<QDateTime> M3uExpiryExtractor::fromFreeText(const QString &text)
{
    static const QRegularExpression labelled = EcmaRegex::compile(
        QStringLiteral("(?:expir(?:ation|y|es|e)?|exp[_\\s-]?date|valid[_\\s-]?until|venc(?:imiento|e)?)\\s*[:=]\\s*(.+)$"),
        EcmaRegex::IgnoreCase);
    // The label's value is the whole rest of the line. If that is not readable as one date, the
    // search continues with the single words.
    if (const QRegularExpressionMatch match = labelled.match(text); match.hasMatch()) {
        if (auto date = parseDateValue(match.captured(1).trimmed()))
            return date;
    }
    static const QRegularExpression separators = EcmaRegex::compile(QStringLiteral("[\\s|,;]+"));
    // Finds a date without a label: "vence el 31/12/2025" fails on its first two words and
    // succeeds on the third. Each word may also be an epoch count.
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts))
        if (auto date = parseDateValue(piece))
            return date;
    // Last try with the text unsplit, for a value that the separators above would have broken
    // apart.
    return parseDateValue(text);
}

std::optional<QDateTime> M3uExpiryExtractor::extract(const std::optional<QString> &m3uUrl,
                                                     const std::optional<QString> &m3uContent)
{
    if (m3uUrl) {
        const QUrl url(m3uUrl->trimmed(), QUrl::TolerantMode);
        if (url.isValid()) {
            static const QStringList kKeys{
                QStringLiteral("exp"),         QStringLiteral("expire"),     QStringLiteral("expires"),
                QStringLiteral("expiration"),  QStringLiteral("exp_date"),   QStringLiteral("expdate"),
                QStringLiteral("expiry"),      QStringLiteral("valid_until"), QStringLiteral("validuntil"),
                QStringLiteral("end"),         QStringLiteral("end_date"),   QStringLiteral("vencimiento")};
            const QString query = url.query(QUrl::FullyEncoded);
            // The order of kKeys decides, not the order in the query: with both "end" and "exp"
            // present, "exp" is tried first. A key whose value is blank or unreadable passes the
            // turn to the next one.
            for (const QString &key : kKeys) {
                const std::optional<QString> value = UrlEncoding::formQueryValue(query, key);
                if (!value || value->trimmed().isEmpty())
                    continue;
                if (auto date = parseDateValue(*value))
                    return date;
            }
        }
    }

    if (!m3uContent || m3uContent->trimmed().isEmpty())
        return std::nullopt;
    const QString &content = *m3uContent;
    qsizetype start = 0;
    // Blank lines count towards the 40 as well. The limit keeps the cost small on a long playlist,
    // and trimming each line also removes the "\r" of "\r\n" endings.
    for (int lineNumber = 0; lineNumber < 40 && start <= content.size(); ++lineNumber) {
        qsizetype end = content.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = content.size();
        const QString line = content.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXTM3U")) || line.startsWith(QLatin1String("#EXT-X-"))) {
            if (auto date = fromHeaderLine(line))
                return date;
        }
        // A header line without a readable attribute gets here too, so "#EXTM3U expires:
        // 2025-12-31", which has no "=", is still read as a comment.
        if (line.startsWith(QLatin1Char('#')) && mentionsExpiry(line)) {
            if (auto date = fromComment(line))
                return date;
        }
    }
    return std::nullopt;
}

std::optional<M3uExpiryExtractor::PanelCredentials> M3uExpiryExtractor::xtreamCredentialsFromUrl(const QString &playlistUrl)
{
    const QUrl url(playlistUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    if (!WebAddress::isWebUrl(url))
        return std::nullopt;
    // Lower case serves only the comparison of the path; the credentials come from the query below
    // with their case kept.
    const QString path = url.path(QUrl::FullyEncoded).toLower();
    if (!path.endsWith(QLatin1String("get.php")) && !path.endsWith(QLatin1String("/get")))
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    const QString username = UrlEncoding::formQueryValue(query, QStringLiteral("username")).value_or(QString()).trimmed();
    const QString password = UrlEncoding::formQueryValue(query, QStringLiteral("password")).value_or(QString()).trimmed();
    if (username.isEmpty() || password.isEmpty())
        return std::nullopt;
    const std::optional<QString> origin = XtreamUrlBuilder::originOf(url);
    if (!origin)
        return std::nullopt;
    return PanelCredentials{username, password, *origin};
}

} // namespace tesk
