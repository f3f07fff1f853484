/*
 * Turns the text of an ads manifest into a list of HouseAd values and decides whether an ad is
 * active at a given time. Text goes through a bounded JSON parse, then readAdsManifest() checks
 * the field types of an element before HouseAd::fromJson() converts it. There are two levels of
 * refusal: a wrong type rejects the whole document, while a missing image or an unreadable date
 * affects just that ad or that field. The functions keep no state, so they can run in a worker.
 */
#include "screens/ads/house_ad.h"

#include "content/network/json_answer.h"
#include "platform/async/clock.h"

#include <cmath>
#include <limits>

namespace tesk {

namespace {

constexpr const char *kStringKeys[] = {"id", "type", "image", "title", "subtitle", "link", "from", "until"};
constexpr const char *kNumberKeys[] = {"duration", "priority"};

// Whether every field the manifest defines has its type (or is null).
bool hasManifestTypes(const Json &object)
{
    if (!object.is_object())
        return false;
    // A missing key and a null both pass. {"image": "a.png", "priority": "5"} fails, because "5"
    // is a string, not a number.
    for (const char *key : kStringKeys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null() && !it->is_string())
            return false;
    }
    for (const char *key : kNumberKeys) {
        const auto it = object.find(key);
        if (it != object.end() && !it->is_null() && !it->is_number())
            return false;
    }
    return true;
}

std::optional<QString> text(const Json &object, const char *key)
{
    // Missing and null give the same empty result, so one value_or() at the caller covers both.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::qstr(it->get<std::string>());
}

// Truncated towards zero, held to the int range.
std::optional<int> truncatedInt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    constexpr int kMin = std::numeric_limits<int>::min();
    constexpr int kMax = std::numeric_limits<int>::max();
    // Tested before is_number_integer(), which is true for unsigned values as well; read as
    // signed, a very large one could turn negative. 5000000000 is held to 2147483647 here.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value > std::uint64_t(kMax) ? kMax : int(value);
    }
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        return value > kMax ? kMax : value < kMin ? kMin : int(value);
    }
    // 12.9 becomes 12 and -3.7 becomes -3.
    const double value = std::trunc(it->get<double>());
    if (std::isnan(value))
        return std::nullopt;
    // The range is compared as double before the cast, because converting an out-of-range double
    // to int is undefined behaviour. 1e20 gives kMax.
    return value >= double(kMax) ? kMax : value <= double(kMin) ? kMin : int(value);
}

std::optional<QDateTime> time(const Json &object, const char *key)
{
    const std::optional<QString> value = text(object, key);
    // A string that is no date gives none, just like a missing key, so that bound is simply open
    // and the ad is kept.
    return value ? parseAdTime(*value) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseAdTime(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // A date alone: its local midnight.
    if (trimmed.size() == 10) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(date, QTime(0, 0), Qt::LocalTime);
    }
    // Qt reads a date-time without a designator as local time, "Z" as UTC and an
    // offset as that offset.
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

std::optional<HouseAd> HouseAd::fromJson(const Json &object)
{
    // Checked first, since without an image there is no ad to fill in. A string of blanks counts
    // as missing because of the trim.
    const QString image = text(object, "image").value_or(QString()).trimmed();
    if (image.isEmpty())
        return std::nullopt;
    HouseAd ad;
    // Lower-cased so that "Billboard" matches the comparison in AdsService::billboardAds(). The
    // default stands in for a missing or null type, not for an empty string.
    ad.type = text(object, "type").value_or(QStringLiteral("billboard")).toLower();
    ad.image = image;
    ad.title = text(object, "title");
    ad.subtitle = text(object, "subtitle");
    ad.link = text(object, "link");
    // The default covers a missing or null number; an explicit 0 is kept.
    ad.duration = truncatedInt(object, "duration").value_or(kDefaultDuration);
    ad.from = time(object, "from");
    ad.until = time(object, "until");
    ad.priority = truncatedInt(object, "priority").value_or(kDefaultPriority);
    return ad;
}

bool HouseAd::isActiveNow() const
{
    return isActiveAt(Clock::instance().now());
}

bool HouseAd::isActiveAt(const QDateTime &now) const
{
    // An unset bound does not restrict. Strict comparisons keep both ends inside: with `from` at
    // 10:00:00, an ad is active at exactly 10:00:00.
    if (from && now < *from)
        return false;
    if (until && now > *until)
        return false;
    // fromJson() does not produce an ad without an image, but a HouseAd built directly starts with
    // an empty one.
    return !image.isEmpty();
}

std::optional<QList<HouseAd>> readAdsManifest(const Json &document)
{
    if (!document.is_object())
        return std::nullopt;
    QList<HouseAd> ads;
    const auto list = document.find("ads");
    // An empty list is a valid answer: applied, it clears the ads in force. None means refused,
    // and the caller keeps what it has.
    if (list == document.end() || list->is_null())
        return ads;
    if (!list->is_array())
        return std::nullopt;
    for (const Json &element : *list) {
        // One element of the wrong shape discards the ads gathered so far, so a manifest is taken
        // whole or not at all; an element without an image is just skipped.
        if (!hasManifestTypes(element))
            return std::nullopt;
        if (std::optional<HouseAd> ad = HouseAd::fromJson(element))
            ads << std::move(*ad);
    }
    return ads;
}

std::optional<QList<HouseAd>> readAdsManifestText(const QByteArray &text)
{
    // The JSON reader refuses malformed UTF-8 in strings; outside them no byte above
    // 0x7F is valid JSON at all.
    const json::BoundedParse document = JsonAnswer::parse(text, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict);
    if (!document.value)
        return std::nullopt;
    return readAdsManifest(*document.value);
}

} // namespace tesk
