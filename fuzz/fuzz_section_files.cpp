// Stored files read back from disk: section files (the simdjson reader and the entry
// codec), manifests and content libraries. Any bytes give entries or a clean failure, and
// what is written again reads back the same.

#include "playlist/parser/playlist_manifest.h"
#include "catalog/cache/m3u_entry_codec.h"
#include "content/models/content_library.h"
#include "playlist/index/lazy_section_cache.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

std::string storedForm(const M3UEntryList &entries)
{
    Json array = Json::array();
    for (const M3UEntry &entry : entries)
        array.push_back(entryToJson(entry, true));
    return array.dump();
}

void checkSectionFile(QByteArrayView bytes)
{
    const std::optional<M3UEntryList> entries = LazySectionCache::deserializeEntries(bytes);
    if (!entries)
        return;
    // Written again, the entries read back to the very same stored form.
    const std::string written = storedForm(*entries);
    const std::optional<M3UEntryList> again = LazySectionCache::deserializeEntries(
        QByteArrayView(written.data(), qsizetype(written.size())));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == entries->size());
    FUZZ_CHECK(storedForm(*again) == written);
}

void checkEntryObject(QByteArrayView bytes)
{
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded())
        return;
    const std::optional<M3UEntry> entry = entryFromJson(parsed);
    if (!entry)
        return;
    const Json written = entryToJson(*entry, true);
    const std::optional<M3UEntry> again = entryFromJson(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(entryToJson(*again, true) == written);
}

void checkManifest(QByteArrayView bytes)
{
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded())
        return;
    PlaylistManifest manifest;
    try {
        manifest = PlaylistManifest::fromJson(parsed);
    } catch (const ManifestFormatError &) {
        return;
    }
    const PlaylistManifest again = PlaylistManifest::fromJson(manifest.toJson());
    FUZZ_CHECK(again == manifest);
}

// The content library codec (stored catalogues of Xtream and media-server sources).
void checkLibrary(QByteArrayView bytes)
{
    const Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (parsed.is_discarded())
        return;
    ContentLibrary library;
    try {
        library = ContentLibrary::fromJson(parsed);
    } catch (const ContentDecodeError &) {
        return;
    }
    const Json written = library.toJson();
    FUZZ_CHECK(ContentLibrary::fromJson(written).toJson() == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArrayView bytes(data, qsizetype(size));
    checkSectionFile(bytes);
    checkEntryObject(bytes);
    checkManifest(bytes);
    checkLibrary(bytes);
    return 0;
}
