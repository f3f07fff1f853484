/*
 * Turns playlist entries into open requests for a player and decides which addresses may be
 * opened. Building a request does not check it: fromM3UEntry copies the address as it stands, and
 * isValid() has to be asked before playback. Header fields come in two steps, a Referer derived
 * from the address and a user agent that withUserAgent adds separately.
 */
#include "content/models/playable_source.h"

#include <QUrl>

namespace tesk {

QString PlayableSource::defaultUserAgent()
{
    return QStringLiteral(
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36");
}

QString PlayableSource::alternativeUserAgent()
{
    return QStringLiteral("VLC/3.0.9 LibVLC/3.0.9");
}

PlayableSource PlayableSource::fromM3UEntry(const M3UEntry &entry)
{
    PlayableSource source;
    source.url = entry.url;
    source.title = entry.name;
    // An empty group leaves groupTitle absent instead of present and empty.
    if (!entry.group.isEmpty())
        source.groupTitle = entry.group;
    source.headers = headersFromAttributes(entry.url);
    source.isRadio = entry.section == ContentSection::radio;
    // Round-the-clock channels count as live too; a radio entry sets only isRadio.
    source.isLive = entry.section == ContentSection::live || entry.section == ContentSection::channels247;
    source.season = entry.season;
    source.episode = entry.episode;
    source.seriesTitle = entry.seriesTitle;
    source.subtitleUrl = entry.subtitle;
    return source;
}

HttpHeaders PlayableSource::headersFromAttributes(const QString &url)
{
    HttpHeaders headers;
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return headers;
    // The encoded form keeps the header value in ASCII when the host name has international
    // characters.
    QString host = parsed.host(QUrl::FullyEncoded);
    // An IPv6 literal needs its brackets back to form a usable address.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    headers.insert(QStringLiteral("Referer"), parsed.scheme() + QStringLiteral("://") + host + QLatin1Char('/'));
    return headers;
}

HttpHeaders PlayableSource::withUserAgent(const HttpHeaders &headers, const QString &userAgent)
{
    // Map keys are case-sensitive, so a plain lookup of "User-Agent" would miss "user-agent" and
    // the insert below would add a second field of the same meaning.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0)
            return headers;
    HttpHeaders out = headers;
    out.insert(QStringLiteral("User-Agent"), userAgent);
    return out;
}

QString PlayableSource::pickStreamUrl(const QString &streamUrl, const QString &url)
{
    // A stream address of blanks only counts as missing, so "  " with " b " gives "b".
    const QString stream = streamUrl.trimmed();
    return stream.isEmpty() ? url.trimmed() : stream;
}

bool PlayableSource::isAllowedStreamAddress(const QString &url)
{
    const QUrl parsed(url.trimmed());
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtmp"),
                                     QStringLiteral("rtmps"), QStringLiteral("rtsp"), QStringLiteral("udp")};
    return schemes.contains(parsed.scheme().toLower());
}

bool PlayableSource::isValid() const
{
    if (isAllowedStreamAddress(url))
        return true;
    // A streaming address passes whatever this flag says; a file address gets no further without
    // it.
    if (!isLocalRecording)
        return false;
    const QUrl parsed(url.trimmed());
    return parsed.isValid() && parsed.isLocalFile() && !parsed.toLocalFile().isEmpty();
}

PlayableSource PlayableSource::copyWith(std::optional<bool> hasStartPosition,
                                        std::optional<std::chrono::milliseconds> startPosition) const
{
    PlayableSource copy = *this;
    // The two fields are independent: passing only a position leaves hasStartPosition as it was,
    // and passing true with 0 ms asks for an explicit start at the beginning.
    if (hasStartPosition)
        copy.hasStartPosition = *hasStartPosition;
    if (startPosition)
        copy.startPosition = *startPosition;
    return copy;
}

} // namespace tesk
