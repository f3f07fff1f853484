#pragma once

#include "content/models/content_item.h"

#include <QString>

namespace tesk {

// The flat view of one item that classification and the guide lookup work on.
// It has no stored form; the attribute map is the item's own, shared.
struct MediaItem {
    QString id;
    QString title;
    QString subtitle; // `sub` of a channel or series, `station` of a radio; empty otherwise
    QString group;    // the item's genre when present, else the fallback group name
    ContentAttributesPtr attrs = emptyContentAttributes();

    static MediaItem fromContentItem(const ContentItem &item, const QString &fallbackGroup);
};

} // namespace tesk
