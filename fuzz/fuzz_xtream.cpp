// Xtream Codes panel answers: the live and film category and stream lists mapped
// into a library, and that library through its stored form and back. Each answer is
// read as the client reads it, within the bounds of its kind.

#include "content/models/content_library.h"
#include "content/network/json_answer.h"
#include "content/sources/xtream_api_client.h"
#include "content/sources/xtream_catalog_mapper.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

// The objects of one answer, as the client keeps them: other elements are dropped.
std::vector<Json> answerObjects(const QByteArray &bytes, const json::Bounds &bounds)
{
    json::BoundedParse parsed = JsonAnswer::parse(bytes, bounds, JsonAnswer::Utf8::Repair);
    std::vector<Json> objects;
    if (!parsed.value || !parsed.value->is_array())
        return objects;
    for (Json &element : *parsed.value) {
        if (element.is_object())
            objects.push_back(std::move(element));
    }
    return objects;
}

qsizetype itemCount(const ContentGroupList &groups)
{
    qsizetype count = 0;
    for (const ContentGroup &group : groups)
        count += group.items.size();
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Live categories, live streams, film categories, film streams, cut at zero bytes.
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 4);
    std::vector<Json> liveStreams = answerObjects(parts[1], JsonAnswer::kCatalog);
    std::vector<Json> vodStreams = answerObjects(parts[3], JsonAnswer::kCatalog);
    const qsizetype liveCount = qsizetype(liveStreams.size());
    const qsizetype vodCount = qsizetype(vodStreams.size());

    const XtreamApiClient client(QStringLiteral("http://panel.test:8080"), QStringLiteral("user"),
                                 QStringLiteral("secret"));
    const ContentLibrary library = XtreamCatalogMapper::buildLiveAndMovies(
        client, answerObjects(parts[0], JsonAnswer::kSmall), std::move(liveStreams),
        answerObjects(parts[2], JsonAnswer::kSmall), std::move(vodStreams));
    FUZZ_CHECK(itemCount(library.ch) <= liveCount);
    FUZZ_CHECK(itemCount(library.mo) <= vodCount);

    const Json stored = library.toJson();
    const ContentLibrary again = ContentLibrary::fromJson(stored);
    FUZZ_CHECK(again.toJson() == stored);
    return 0;
}
