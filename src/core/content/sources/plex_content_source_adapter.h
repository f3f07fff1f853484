#pragma once

#include "core/content/sources/content_source_adapter.h"

#include <QMap>

namespace tesk {

// Lists the film and show libraries of a Plex server with the stored access token:
// one group per library section, films in `mo`, shows in `se`. Every section with a
// key is read, one after another; sections of other types are read and then passed
// over. Items carry no stream address and no image. No state; loads may overlap.
class PlexContentSourceAdapter final : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;

    // The headers of every request ("Accept" replaces the fetcher's own).
    static QMap<QString, QString> requestHeaders(const QString &token);
};

} // namespace tesk
