#pragma once

#include "content/sources/content_source_type.h"
#include "content/network/http_probe_result.h"
#include "content/utils/replacement.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesk {

// What ContentSourceProfile::copyWith changes: absent members keep the field; a given
// none (`std::optional<T>()`) clears an optional field.
struct ContentSourceProfileChanges {
    std::optional<ContentSourceType> type;
    Replacement<QString> m3uUrl;
    Replacement<QString> m3uCachedHash;
    Replacement<HttpProbeResult> m3uRemoteProbe;
};

// Everything an adapter needs to load one source. Immutable value.
struct ContentSourceProfile {
    QString id;
    QString name;
    ContentSourceType type = ContentSourceType::m3u;
    std::optional<QString> m3uUrl;    // M3U address (the Xtream Codes adapter sets its export address)
    std::optional<QString> serverUrl; // server or device address
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> accessToken;
    std::optional<QString> epgUrl;        // guide address (an xmltv source's own address)
    std::optional<QString> m3uCachedHash; // content hash of the last cached load
    std::optional<HttpProbeResult> m3uRemoteProbe; // change probe stored with that load
    bool enabled = true;
    bool isDefault = false;
    bool isProtected = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    ContentSourceProfile copyWith(const ContentSourceProfileChanges &changes = {}) const
    {
        ContentSourceProfile out = *this;
        if (changes.type)
            out.type = *changes.type;
        if (changes.m3uUrl)
            out.m3uUrl = *changes.m3uUrl;
        if (changes.m3uCachedHash)
            out.m3uCachedHash = *changes.m3uCachedHash;
        if (changes.m3uRemoteProbe)
            out.m3uRemoteProbe = *changes.m3uRemoteProbe;
        return out;
    }

    bool operator==(const ContentSourceProfile &) const = default;
};

} // namespace tesk
