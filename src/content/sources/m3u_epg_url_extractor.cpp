/*
 * Looks for a playlist's programme guide in its text or, separately, beside its own address. The
 * text is read in up to two passes, each stopping at the first line of its kind: the header's
 * attributes win, and a stream address is tried only when the header gave nothing. Panel addresses
 * are turned into guide addresses by XtreamUrlBuilder. Nothing is downloaded here, so a returned
 * address is a candidate, not a confirmed guide.
 */
#include "content/sources/m3u_epg_url_extractor.h"

#include "content/sources/xtream_url_builder.h"
#include "platform/regex/ecma_regex.h"

#include <QStringView>
#include <QUrl>

namespace tesk {

namespace {

// Calls `visit` with each line (split at "\n") until it returns true.
template <typename Visit>
void forEachLine(const QString &text, Visit visit)
{
    qsizetype start = 0;
    // With `<=`, an empty text and the empty rest after a final "\n" are each visited as one line;
    // once no "\n" is left, start becomes size + 1 and the loop ends.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (visit(QStringView(text).mid(start, end - start)))
            return;
        start = end + 1;
    }
}

bool startsWithWebScheme(const QString &value)
{
    return value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

std::optional<QString> fromHeaderLine(QStringView line)
{
    static const QRegularExpression attribute =
        EcmaRegex::compile(QStringLiteral("([\\w-]+)=(?:\"([^\"]*)\"|'([^']*)')"));
    static const QStringList kGuideNames{QStringLiteral("url-tvg"), QStringLiteral("x-tvg-url"),
                                         QStringLiteral("tvg-url"), QStringLiteral("epg-url")};
    auto matches = attribute.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!kGuideNames.contains(match.captured(1).toLower()))
            continue;
        // Group 2 takes part even when the double quotes are empty, so group 3 is read only for
        // single quotes. An empty or non-web value moves on to the next attribute.
        const QString value = (match.hasCaptured(2) ? match.captured(2) : match.captured(3)).trimmed();
        if (startsWithWebScheme(value))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> M3uEpgUrlExtractor::fromContent(const QString &content)
{
    std::optional<QString> found;
    forEachLine(content, [&](QStringView line) {
        if (!line.trimmed().startsWith(QLatin1String("#EXTM3U")))
            return false;
        found = fromHeaderLine(line);
        return true;
    });
    if (found)
        return found;

    forEachLine(content, [&](QStringView line) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            return false;
        if (!trimmed.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            return false;
        // The first "http" line decides, even when no guide can be derived from it; later stream
        // addresses are not tried.
        found = XtreamUrlBuilder::tryXmltvFromXtreamStreamUrl(trimmed.toString());
        return true;
    });
    return found;
}

QStringList M3uEpgUrlExtractor::siblingCandidatesFromPlaylistUrl(const QString &playlistUrl)
{
    const QUrl url(playlistUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    if (const std::optional<QString> panelGuide = XtreamUrlBuilder::tryXmltvFromM3uPlaylistUrl(playlistUrl))
        return {*panelGuide};

    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    const QString folder = path.left(slash + 1);
    QStringList candidates;
    for (const char *file : {"epg.xml", "xmltv.xml", "guide.xml", "epg.xml.gz", "xmltv.php"}) {
        QUrl candidate = url;
        // Only the path is replaced: "/lists/tv.m3u" has its last slash at 6, so the folder is
        // "/lists/" and the first candidate's path is "/lists/epg.xml".
        candidate.setPath(folder + QLatin1String(file), QUrl::TolerantMode);
        candidates << candidate.toString(QUrl::FullyEncoded);
    }
    return candidates;
}

} // namespace tesk
