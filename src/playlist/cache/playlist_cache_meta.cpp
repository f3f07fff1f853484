/*
 * Turns a stored JSON record into typed cache metadata, judges its age against the clock, and cuts
 * a full library down to its preview. Parsing is strict about types but lenient about absent
 * members, which get defaults. The age checks depend only on the update time, in whole units
 * rounded down.
 */
#include "playlist/cache/playlist_cache_meta.h"

#include "catalog/library_mirror_store.h"
#include "platform/async/clock.h"

namespace tesk {

namespace {

// Milliseconds stored as a JSON number; a fraction is cut off. Missing and null give 0.
std::optional<qint64> readMillis(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return qint64(0);
    if (found->is_number_integer())
        return found->get<qint64>();
    if (found->is_number_float())
        return qint64(found->get<double>());
    // Text, booleans and other types end here and make fromPrefs refuse the whole record.
    return std::nullopt;
}

} // namespace

std::optional<PlaylistCacheMeta> PlaylistCacheMeta::fromPrefs(const QString &playlistId, const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    PlaylistCacheMeta meta;
    meta.playlistId = playlistId;
    if (const auto hash = object.find("hash"); hash != object.end() && !hash->is_null()) {
        if (!hash->is_string())
            return std::nullopt;
        meta.hash = QString::fromStdString(hash->get<std::string>());
    }
    const auto created = readMillis(object, "createdAt");
    const auto updated = readMillis(object, "updatedAt");
    if (!created || !updated)
        return std::nullopt;
    meta.createdAt = QDateTime::fromMSecsSinceEpoch(*created).toLocalTime();
    meta.updatedAt = QDateTime::fromMSecsSinceEpoch(*updated).toLocalTime();
    if (const auto bytes = object.find("fileBytes"); bytes != object.end() && !bytes->is_null()) {
        if (bytes->is_number_integer())
            meta.fileBytes = bytes->get<qint64>();
        else if (bytes->is_number_float())
            meta.fileBytes = qint64(bytes->get<double>());
        else
            return std::nullopt;
    }
    // A probe that is not an object is ignored, but an object that fromJson cannot read rejects
    // the record.
    if (const auto probe = object.find("remoteProbe"); probe != object.end() && probe->is_object()) {
        meta.remoteProbe = HttpProbeResult::fromJson(*probe);
        if (!meta.remoteProbe)
            return std::nullopt;
    }
    return meta;
}

// Negative when the clock was set back past the last save, which then counts as fresh and inside
// the refresh window.
qint64 PlaylistCacheMeta::elapsedMs() const
{
    return Clock::instance().nowMs() - updatedAt.toMSecsSinceEpoch();
}

bool PlaylistCacheMeta::isStale() const
{
    // 3 h 59 min divides down to 3 and is not stale; 4 h gives 4 and is.
    return elapsedMs() / 3'600'000 > 3;
}

bool PlaylistCacheMeta::isWithinMinRefreshWindow() const
{
    // 29 min 59 s gives 29 and is inside; 30 min is not.
    return elapsedMs() / 60'000 < 30;
}

ContentLibrary buildPreviewLibrary(const ContentLibrary &library)
{
    ContentLibrary preview;
    for (int position = 0; position < int(ContentLibrary::kListKeys.size()); ++position) {
        const ContentGroupList &groups = library.list(position);
        // The position picks both the list and its limit, so both must keep the same order. A
        // limit of 90 keeps 90 of 200 groups, and all of 40.
        const qsizetype keep = std::min<qsizetype>(groups.size(), LibraryMirrorStore::kPreviewGroups[position]);
        ContentGroupList &out = preview.list(position);
        out.reserve(keep);
        for (qsizetype i = 0; i < keep; ++i) {
            const ContentGroup &group = groups[i];
            out.append(ContentGroup{group.id, group.title, group.sub,
                                    group.items.mid(0, LibraryMirrorStore::kPreviewItemsPerGroup)});
        }
    }
    return preview;
}

} // namespace tesk
