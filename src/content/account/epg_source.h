#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// How a guide is read (stored by name).
enum class EpgFormat { xmltv, jsonApi };

QString epgFormatName(EpgFormat format);

// The guide address that belongs to a playlist. Its address can carry panel
// credentials, so the list of them lives in the secure store. Immutable value.
struct EpgSource {
    QString playlistId;
    QString url;
    EpgFormat format = EpgFormat::xmltv;
    bool autoDetected = true;

    // {"playlistId", "url", "format", "autoDetected"} in this order.
    Json toJson() const;
    // nullopt without a string "playlistId" and a non-empty string "url", or when
    // "autoDetected" is not a boolean. An unknown "format" reads as xmltv.
    static std::optional<EpgSource> fromJson(const Json &object);

    bool operator==(const EpgSource &) const = default;
};

} // namespace tesk
