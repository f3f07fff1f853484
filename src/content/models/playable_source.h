#pragma once

#include "content/models/m3u_entry.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

namespace tesk {

// HTTP header fields sent when a stream is opened. Keys are kept as written; the map
// is implicitly shared, so copies of a source share it until one of them changes it.
using HttpHeaders = QMap<QString, QString>;

// The open request every player takes: what to play, how to show it and which
// header fields to send. Immutable value.
struct PlayableSource {
    QString url;   // stream address, unchanged (not trimmed)
    QString title; // display title
    std::optional<QString> groupTitle; // absent when the entry's group is empty
    HttpHeaders headers;
    bool isLive = false;  // live or round-the-clock: no seeking, resume or history
    bool isRadio = false; // radio station: audio backdrop, no resume or history
    std::optional<int> season;
    std::optional<int> episode;
    std::optional<QString> seriesTitle; // keys the remembered audio/subtitle choice
    QString subtitleUrl;                // external subtitle file; empty when none
    std::chrono::milliseconds startPosition{0};
    // When set, `startPosition` wins over the watch history, also when it is zero.
    bool hasStartPosition = false;
    // A file of the recordings folder. Only such sources may open a local "file"
    // address; catalogue entries come from outside and must never reach the disk.
    // Set by the recordings folder's source builder (RecordingStorageService).
    bool isLocalRecording = false;

    // The desktop browser string sent by default.
    static QString defaultUserAgent();
    // The string the players retry with when a server refuses the default one.
    static QString alternativeUserAgent();

    static PlayableSource fromM3UEntry(const M3UEntry &entry);

    // Default header fields for an address: "Referer" made of scheme, "://", host and
    // "/" when the address has a scheme and a host; user information, port, path and
    // query never leak into it. Anything else gives an empty map. No "User-Agent".
    static HttpHeaders headersFromAttributes(const QString &url);

    // `headers` unchanged when it already names a user agent (any letter case);
    // otherwise a copy with "User-Agent" set to `userAgent`.
    static HttpHeaders withUserAgent(const HttpHeaders &headers, const QString &userAgent = defaultUserAgent());

    // The stream address in a map of playlist attributes: "stream-url" trimmed when
    // not blank, else "url" trimmed, else empty. Takes any map with `value(key)`
    // (QMap, QHash, OrderedMap) so item attribute maps need no conversion.
    template <typename AttributeMap>
    static QString resolveUrl(const AttributeMap &attributes)
    {
        return pickStreamUrl(attributes.value(QStringLiteral("stream-url")), attributes.value(QStringLiteral("url")));
    }
    static QString pickStreamUrl(const QString &streamUrl, const QString &url);

    // Whether a player may open this source: the address, trimmed, parses with one of
    // the streaming schemes of isAllowedStreamAddress, or is a "file" address of a
    // local recording. Anything else (other schemes, text, "file" from a catalogue
    // entry) is refused before an engine is created.
    bool isValid() const;

    // The streaming schemes a catalogue address may use: http, https, rtmp, rtmps,
    // rtsp and udp, each with a host. The engine would open far more (local files,
    // "lavfi", "av://" devices, archive and concatenation protocols), and a playlist
    // is outside input. External subtitle addresses are held to the same list.
    static bool isAllowedStreamAddress(const QString &url);

    // A copy with the start fields replaced where given; every other field is kept.
    PlayableSource copyWith(std::optional<bool> hasStartPosition,
                            std::optional<std::chrono::milliseconds> startPosition) const;
};

} // namespace tesk
