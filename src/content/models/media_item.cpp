/*
 * Flattens a content item of whichever kind into one plain record, taking the subtitle from the
 * field that its kind offers.
 */
#include "content/models/media_item.h"

namespace tesk {

MediaItem MediaItem::fromContentItem(const ContentItem &item, const QString &fallbackGroup)
{
    MediaItem media;
    media.id = item.id;
    media.title = item.title;
    // The downcasts are unchecked and rely on kind() matching the item's real type.
    switch (item.kind()) {
    case ContentKind::channel:
        media.subtitle = static_cast<const ChannelItem &>(item).sub;
        break;
    case ContentKind::series:
        media.subtitle = static_cast<const SeriesItem &>(item).sub;
        break;
    case ContentKind::radio:
        media.subtitle = static_cast<const RadioItem &>(item).station;
        break;
    case ContentKind::movie:
    case ContentKind::game:
        break;
    }
    // The fallback stands in only for an absent genre; one that is present but empty stays empty.
    media.group = item.genre.value_or(fallbackGroup);
    media.attrs = item.attrs ? item.attrs : emptyContentAttributes();
    return media;
}

} // namespace tesk
