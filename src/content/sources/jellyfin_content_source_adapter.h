#pragma once

#include "content/sources/media_server_content_source_adapter.h"

namespace tesk {

// A Jellyfin server. Without a password it does not sign in at all (an empty one
// is sent as the empty text).
class JellyfinContentSourceAdapter final : public MediaServerContentSourceAdapter {
public:
    QString label() const override { return QStringLiteral("Jellyfin"); }
    QCoro::Task<std::optional<QString>> authenticate(ContentSourceProfile profile) const override;
};

} // namespace tesk
