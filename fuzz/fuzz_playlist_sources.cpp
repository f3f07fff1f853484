// The stored list of playlist sources (the secure store's JSON array) and single
// source records: any text decodes to a list or fails as a whole, and a decoded list
// written again decodes to the same sources and the same text.

#include "content/playlists/local_playlist_repository.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

void checkList(const QString &text)
{
    const std::optional<PlaylistSourceList> sources = LocalPlaylistRepository::decode(text);
    if (!sources)
        return;
    const QString written = LocalPlaylistRepository::encode(*sources);
    const std::optional<PlaylistSourceList> again = LocalPlaylistRepository::decode(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->size() == sources->size());
    for (qsizetype i = 0; i < sources->size(); ++i) {
        // Ids, names and secrets never change on the way through the store.
        const PlaylistSource &before = (*sources)[i];
        const PlaylistSource &after = (*again)[i];
        FUZZ_CHECK(after.id == before.id && after.name == before.name && after.source == before.source);
        FUZZ_CHECK(after.xtreamPassword == before.xtreamPassword && after.accessToken == before.accessToken);
        FUZZ_CHECK(after.sameFieldsAs(before));
    }
    FUZZ_CHECK(LocalPlaylistRepository::encode(*again) == written);
    // Whatever the list, the active entry is one of it.
    if (const std::optional<PlaylistSource> active = pickActivePlaylist(*sources))
        FUZZ_CHECK(sources->contains(*active) && active->enabled && active->isDefault);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkList(QString::fromUtf8(bytes));
    // A lone record, as the list holds it.
    checkList(u'[' + QString::fromUtf8(bytes) + u']');
    return 0;
}
