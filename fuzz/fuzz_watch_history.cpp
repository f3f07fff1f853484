// Watch-history entries as stored: any JSON gives an entry or none, a stored entry
// reads back, and its stored form is stable from the first write on.

#include "playback/history/watch_history_entry.h"
#include "support/fuzz_support.h"

using namespace tesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const std::optional<Json> parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    const std::optional<WatchHistoryEntry> entry = WatchHistoryEntry::fromJson(*parsed);
    if (!entry)
        return 0;
    FUZZ_CHECK(entry->watchProgress() >= 0.0 && entry->watchProgress() <= 1.0);
    const Json stored = entry->toJson();
    const std::optional<WatchHistoryEntry> again = WatchHistoryEntry::fromJson(stored);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->entryId == entry->entryId && again->title == entry->title);
    FUZZ_CHECK(again->position == entry->position && again->duration == entry->duration);
    FUZZ_CHECK(again->watchedAt == entry->watchedAt && again->lastResumedAt == entry->lastResumedAt);
    FUZZ_CHECK(again->toJson() == stored);
    return 0;
}
