#pragma once

#include "content/models/content_item.h"

#include <QString>

namespace tesk {

// The two things the programme-guide lookups know of a channel: its display name
// and its attributes ("tvg-id", "tvg-name" and, where known, "stream-url").
// Immutable value; the attribute map is shared, never copied.
struct ContentVisualItem {
    QString title;
    ContentAttributesPtr attributes = emptyContentAttributes(); // never null

    ContentVisualItem() = default;
    ContentVisualItem(QString itemTitle, ContentAttributesPtr itemAttributes)
        : title(std::move(itemTitle)), attributes(itemAttributes ? std::move(itemAttributes) : emptyContentAttributes())
    {
    }

    // The attribute's text, empty when absent.
    QString attribute(const QString &key) const { return attributes->value(key); }
};

} // namespace tesk
