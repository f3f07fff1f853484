#pragma once

#include "platform/json/json.h"

#include <QString>

#include <optional>

namespace tesk {

// The update record: the newest version, the oldest build still allowed, and the
// verified package of the newest version.
struct AppUpdateInfo {
    int latestBuild = 0;
    QString versionName;
    int minBuild = 0;
    bool forced = false;
    QString packageUrl;
    QString notes;
    QString packageSha256;
    // Where the new version is announced ("pageUrl", optional): shown where no installer
    // can take the package. Empty when the record has none, or none that is https or
    // loopback http.
    QString pageUrl = {};

    // A record read strictly: an object with all seven fields of their types, the
    // digest 64 hexadecimal digits, the package address https or loopback http.
    // None for anything else.
    static std::optional<AppUpdateInfo> fromJson(const Json &record);

    bool operator==(const AppUpdateInfo &) const = default;
};

} // namespace tesk
