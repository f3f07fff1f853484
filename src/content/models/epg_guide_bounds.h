#pragma once

#include "content/models/entry_text_bounds.h"
#include "platform/text/text_bound.h"

#include <QtGlobal>

#include <string_view>

namespace tesk {

// How much of a guide is kept, whatever the guide holds: what the screens can show of
// it and then some, so that no real guide reaches a bound while a hostile one (a
// million channels, millions of programmes on one channel) costs no more than a real
// guide of its size. Ids and addresses are cut as an entry's are (EntryTextBounds),
// titles and descriptions as XmlFieldText cuts them.
struct EpgGuideBounds {
    // Channels, each of the channel list and of the programme lists: the largest live
    // lists run to about a hundred thousand channels, and the guide is only ever
    // looked up by a list's channels.
    static constexpr qsizetype kChannels = 200'000;
    // Programmes of one channel: the longest window (six hours back, seven days ahead)
    // filled with one-minute programmes; the live grid shows half-hour slots.
    static constexpr qsizetype kProgrammesPerChannel = 10'440;

    // The part of a channel id, or of a logo address, that a guide keeps, found in the
    // well-formed UTF-8 it is written in without decoding it.
    static std::string_view keptId(std::string_view utf8) { return keptStart(utf8, EntryTextBounds::kText); }
    static std::string_view keptAddress(std::string_view utf8)
    {
        return keptStart(utf8, EntryTextBounds::kPictureAddress);
    }

private:
    static std::string_view keptStart(std::string_view utf8, qsizetype maxUnits)
    {
        const QByteArrayView kept =
            text_bound::firstUnitsOfUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())), maxUnits);
        return std::string_view(kept.data(), size_t(kept.size()));
    }
};

} // namespace tesk
