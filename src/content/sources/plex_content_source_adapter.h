#pragma once

#include "content/models/content_item.h"
#include "content/sources/content_source_adapter.h"
#include "platform/json/json.h"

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

    // One library section of the server's section list.
    struct Section {
        QString key;
        QString type;
        QString title;
    };
    // The sections of a "/library/sections" answer that can be read: those with a key
    // that can go into a request path. Throws SourceFormatError for a "MediaContainer"
    // that is not an object.
    static QList<Section> librarySections(const Json &answer);
    // The items of one section's "/all" answer: films of a "movie" section, shows of a
    // "show" section, none of other types. Throws SourceFormatError for a "MediaContainer"
    // that is not an object or a "Genre" that is not an array.
    static ContentItemList sectionItems(const Json &answer, const QString &type, const QString &sectionKey);
};

} // namespace tesk
