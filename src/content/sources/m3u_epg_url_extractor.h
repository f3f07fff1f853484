#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tesk {

// Finds the programme guide of an M3U playlist: in its header line, in its first
// stream address, or next to the playlist's own address. Static, never fails.
class M3uEpgUrlExtractor {
public:
    // The guide address of the "#EXTM3U" line (url-tvg, x-tvg-url, tvg-url or epg-url,
    // the first http(s) one), else the panel guide behind the first stream address,
    // else none. Reads lines only as far as it needs.
    static std::optional<QString> fromContent(const QString &content);

    // Guide addresses to try beside the playlist: the panel guide when the address is
    // a panel's export or stream address, else epg.xml, xmltv.xml, guide.xml,
    // epg.xml.gz and xmltv.php in the playlist's folder (query and fragment kept).
    static QStringList siblingCandidatesFromPlaylistUrl(const QString &playlistUrl);
};

} // namespace tesk
