#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// A remembered audio and subtitle choice. Positions count the engine's "auto" and
// "no" entries at the head of each track list; a subtitle language "no" means
// subtitles off. Empty texts and index -1 mean "not chosen".
struct LanguagePref {
    QString audioLang;
    QString audioTitle;
    int audioIndex = -1;
    QString subLang;
    QString subTitle;
    int subIndex = -1;

    bool hasAudio() const { return !audioLang.isEmpty() || !audioTitle.isEmpty() || audioIndex >= 0; }
    bool hasSub() const { return !subLang.isEmpty() || !subTitle.isEmpty() || subIndex >= 0; }
    bool isEmpty() const { return !hasAudio() && !hasSub(); }

    // {"al","at","ai","sl","st","si"} in this order; empty texts and negative
    // indices are left out, so an empty choice is {}.
    Json toJson() const;
    // Missing members take the empty values. None when `json` is not an object, a
    // text member is not a string, or an index is not a JSON integer.
    static std::optional<LanguagePref> fromJson(const Json &json);

    bool operator==(const LanguagePref &) const = default;
};

} // namespace tesk
