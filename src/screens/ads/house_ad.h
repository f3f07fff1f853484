#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tesk {

// One house advertisement of the manifest.
struct HouseAd {
    static constexpr int kDefaultDuration = 10;
    static constexpr int kDefaultPriority = 100;

    QString type = QStringLiteral("billboard"); // lower case
    QString image;                               // trimmed, never empty
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> link;
    int duration = kDefaultDuration; // seconds on screen
    std::optional<QDateTime> from;   // not shown before
    std::optional<QDateTime> until;  // not shown after
    int priority = kDefaultPriority; // lower first

    // The ad of one manifest object whose fields have the manifest's types (see
    // readAdsManifest); none when its image is missing or blank.
    static std::optional<HouseAd> fromJson(const Json &object);
    // Both bounds included; now on the process clock.
    bool isActiveNow() const;
    bool isActiveAt(const QDateTime &now) const;

    bool operator==(const HouseAd &) const = default;
};

// The ads of a manifest: an object whose "ads" is a list of objects (missing or null:
// no ads) with "id", "type", "image", "title", "subtitle", "link", "from" and "until"
// strings or null and "duration" and "priority" numbers or null; other keys are
// ignored. None when the document breaks any of that: the whole manifest is refused.
// Objects without an image are left out. Numbers are truncated towards zero and held
// to the int range; dates are ISO 8601, local time without a zone designator.
std::optional<QList<HouseAd>> readAdsManifest(const Json &document);
// The same from the manifest's text, which must be UTF-8 JSON within the bounds of a
// short answer (`JsonAnswer::kSmall`). For a worker.
std::optional<QList<HouseAd>> readAdsManifestText(const QByteArray &text);
// An ISO 8601 date ("2025-03-01", local midnight) or date-time ("...T10:00:00",
// local; with "Z" or an offset, that instant); none when it is neither.
std::optional<QDateTime> parseAdTime(const QString &text);

} // namespace tesk
