#pragma once

#include "platform/text/text_bound.h"

#include <QString>

namespace tesk {

// The longest texts an entry keeps from its list or catalogue, in UTF-16 units; longer
// ones are cut where they are read (text_bound.h), so a hostile list cannot make a
// screen lay out or a lookup hash megabytes. No real list comes near them.
struct EntryTextBounds {
    // What screens show and lookups key on: names, group titles, ids.
    static constexpr qsizetype kText = 2'048;
    // Picture addresses: room for the longest inline picture the image provider
    // decodes (2,097,152 characters of Base64) and its "data:image/...;base64," head.
    static constexpr qsizetype kPictureAddress = 2'101'248;
    // Stream and subtitle addresses: signed addresses run to a few kilobytes.
    static constexpr qsizetype kStreamAddress = 32'768;

    // A name, group title or id as an entry keeps it (shared, not copied, when within
    // the bound).
    static QString cutText(const QString &text) { return text_bound::firstUnits(text, kText); }
};

} // namespace tesk
