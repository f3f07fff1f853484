#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace tesk {

// The one adult-content test: keywords over a group title and, where the caller has
// them, an item's title, "tvg-name" and address, plus the playlist's explicit adult
// flag. Pure; callers that test many groups keep their own memo.
class AdultContentDetector {
public:
    // Only the texts "1" and "true" in `adultFlag` decide at once; a number or a
    // boolean goes on to the keyword test like no flag at all.
    static bool isAdult(const std::optional<QString> &group = std::nullopt,
                        const std::optional<QString> &title = std::nullopt,
                        const std::optional<QString> &tvgName = std::nullopt,
                        const std::optional<QString> &url = std::nullopt, const QVariant &adultFlag = QVariant());
    static bool isAdultGroup(const QString &group) { return isAdult(group); }
};

} // namespace tesk
