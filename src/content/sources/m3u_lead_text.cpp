#include "content/sources/m3u_lead_text.h"

#include "content/account/epg_account_detector.h"
#include "content/sources/m3u_content_source_adapter.h"

#include <algorithm>

namespace tesk {

namespace {

// Whether a line of bytes may start, once decoded and trimmed, with "#" or "http" in
// any case: the only lines past the head that the reads look at. Blanks beyond ASCII
// (a no-break space, ...) are trimmed too, so a line whose first other byte is not
// ASCII is decoded to be sure.
bool mayBeHeaderOrAddress(QByteArrayView line)
{
    for (const char byte : line) {
        if (byte == ' ' || (byte >= '\t' && byte <= '\r'))
            continue;
        return byte == '#' || byte == 'h' || byte == 'H' || uchar(byte) >= 0x80;
    }
    return false;
}

} // namespace

QString m3uLeadText(QByteArrayView utf8)
{
    const qsizetype headChars =
        std::max(M3uContentSourceAdapter::kHeaderSampleChars, EpgAccountDetector::kHeaderGuideChars);
    QString lead;
    bool headerSeen = false; // the guide address of the "#EXTM3U" line
    bool streamSeen = false; // the guide address of the first stream address
    int httpLines = 0;       // the panel account's stream addresses
    for (qsizetype at = 0; at < utf8.size();) {
        const qsizetype newline = utf8.indexOf('\n', at);
        const qsizetype end = newline < 0 ? utf8.size() : newline + 1;
        const QByteArrayView bytes = utf8.sliced(at, end - at);
        at = end;
        const bool inHead = lead.size() < headChars;
        if (!inHead && !mayBeHeaderOrAddress(bytes))
            continue;
        // A line feed is never part of a longer character: each line decodes alone.
        const QString text = QString::fromUtf8(bytes);
        const QStringView line = QStringView(text).trimmed();
        const bool header = line.startsWith(QLatin1String("#EXTM3U"));
        const bool stream = line.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
        const bool http = line.startsWith(QLatin1String("http"));
        // Past the head only the lines a read stops at are kept: a list whose addresses
        // are not "http" ones (rtmp, multicast) or that is mostly comments is never
        // held a second time as text.
        const bool needed = inHead || (header && !headerSeen) || (stream && !streamSeen)
            || (http && httpLines < EpgAccountDetector::kCredentialLines);
        headerSeen = headerSeen || header;
        streamSeen = streamSeen || stream;
        if (http)
            ++httpLines;
        if (needed)
            lead.append(text);
        if (headerSeen && streamSeen && httpLines >= EpgAccountDetector::kCredentialLines
            && lead.size() >= headChars)
            break;
    }
    return lead;
}

} // namespace tesk
