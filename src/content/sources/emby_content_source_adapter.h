#pragma once

#include "content/sources/media_server_content_source_adapter.h"

namespace tesk {

// An Emby server. Signs in with an absent password sent as the empty text.
class EmbyContentSourceAdapter final : public MediaServerContentSourceAdapter {
public:
    QString label() const override { return QStringLiteral("Emby"); }
    QCoro::Task<std::optional<QString>> authenticate(ContentSourceProfile profile) const override;
};

} // namespace tesk
