#include "content/sources/m3u_lead_text.h"

#include "content/account/epg_account_detector.h"
#include "content/sources/m3u_content_source_adapter.h"

#include <algorithm>

namespace tesk {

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
        const qsizetype lineStart = lead.size();
        // A line feed is never part of a longer character: each line decodes alone.
        lead.append(QString::fromUtf8(utf8.sliced(at, end - at)));
        at = end;
        const QStringView line = QStringView(lead).sliced(lineStart).trimmed();
        headerSeen = headerSeen || line.startsWith(QLatin1String("#EXTM3U"));
        streamSeen = streamSeen || line.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
        if (line.startsWith(QLatin1String("http")))
            ++httpLines;
        if (headerSeen && streamSeen && httpLines >= EpgAccountDetector::kCredentialLines
            && lead.size() >= headChars)
            break;
    }
    return lead;
}

} // namespace tesk
