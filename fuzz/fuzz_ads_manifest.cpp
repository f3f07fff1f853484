// The advertisement manifest (downloaded from the maker's server, kept in the cache
// folder). A text is refused or read whole; every ad read has a trimmed, non-empty
// picture and a lower-case type, and written back as a manifest object it reads as the
// very same ad.

#include "content/network/json_answer.h"
#include "screens/ads/house_ad.h"
#include "platform/async/clock.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(json::str(*text)) : Json(nullptr);
}

Json optionalTime(const std::optional<QDateTime> &time)
{
    return time ? Json(json::str(time->toString(Qt::ISODateWithMs))) : Json(nullptr);
}

void checkAd(const HouseAd &ad)
{
    FUZZ_CHECK(!ad.image.isEmpty());
    FUZZ_CHECK(ad.image == ad.image.trimmed());
    FUZZ_CHECK(ad.type == ad.type.toLower());
    // Whatever the bounds, the test answers.
    (void)ad.isActiveNow();

    Json object = Json::object();
    object["type"] = json::str(ad.type);
    object["image"] = json::str(ad.image);
    object["title"] = optionalText(ad.title);
    object["subtitle"] = optionalText(ad.subtitle);
    object["link"] = optionalText(ad.link);
    object["duration"] = ad.duration;
    object["from"] = optionalTime(ad.from);
    object["until"] = optionalTime(ad.until);
    object["priority"] = ad.priority;
    Json manifest = Json::object();
    manifest["ads"] = Json::array({object});
    const std::optional<QList<HouseAd>> again = readAdsManifest(manifest);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == 1);
    FUZZ_CHECK(again->first() == ad);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static ManualClock clock;
    Clock::setInstance(&clock);
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QList<HouseAd>> ads = readAdsManifestText(text);
    if (!ads)
        return 0;
    // Only a JSON object is a manifest.
    const json::BoundedParse document = JsonAnswer::parse(text, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict);
    FUZZ_CHECK(document.value.has_value() && document.value->is_object());
    for (const HouseAd &ad : *ads)
        checkAd(ad);
    return 0;
}
