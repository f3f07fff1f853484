// Metadata service answers: TMDB film and series answers (details and search result)
// and OMDb answers, read as the clients read them, mapped into records. Each maps or
// fails with the mapping error, the lists stay within their caps, and the record's
// stored form reads back the same.

#include "content/network/json_answer.h"
#include "metadata/omdb_client.h"
#include "metadata/tmdb_mapper.h"
#include "platform/async/clock.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

const QString kContentId = QStringLiteral("movie:fuzz");

void checkRecord(const VisualMetadata &record)
{
    FUZZ_CHECK(record.contentId == kContentId);
    // What the metadata file holds reads back as the very record.
    const std::optional<VisualMetadata> again = VisualMetadata::fromJsonString(record.toJsonString());
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == record);
}

void checkTmdb(const QByteArray &detailsBytes, const QByteArray &searchBytes)
{
    const auto answerOf = [](const QByteArray &bytes) {
        return JsonAnswer::parse(bytes, JsonAnswer::kSmall, JsonAnswer::Utf8::Repair).value;
    };
    const std::optional<Json> details = answerOf(detailsBytes);
    const Json search = answerOf(searchBytes).value_or(Json::object());
    for (const bool series : {false, true}) {
        try {
            const VisualMetadata record = series ? TmdbMapper::tvToVisualMetadata(kContentId, details, search)
                                                 : TmdbMapper::movieToVisualMetadata(kContentId, details, search);
            FUZZ_CHECK(record.genres.size() <= 3);
            FUZZ_CHECK(record.actors.size() <= 5);
            FUZZ_CHECK(record.directors.size() <= 2);
            checkRecord(record);
        } catch (const MetadataMappingError &) {
        }
    }
}

void checkOmdb(const QByteArray &bytes)
{
    const std::optional<Json> answer = JsonAnswer::parse(bytes, JsonAnswer::kSmall, JsonAnswer::Utf8::Strict).value;
    if (!answer || !answer->is_object())
        return;
    try {
        const VisualMetadata record = OmdbMapper::toVisualMetadata(kContentId, *answer);
        checkRecord(record);
    } catch (const MetadataMappingError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    static ManualClock clock;
    Clock::setInstance(&clock);
    // TMDB details, TMDB search result, OMDb answer, cut at zero bytes.
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 3);
    checkTmdb(parts[0], parts[1]);
    checkOmdb(parts[2]);
    return 0;
}
