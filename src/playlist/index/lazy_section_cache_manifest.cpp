// The manifest's file: written and read in a worker, owner-only like every file of the
// cache (see lazy_section_cache.h).
#include "playlist/index/lazy_section_cache.h"

#include "content/models/content_hash.h"
#include "platform/async/async.h"
#include "platform/storage/safe_file.h"

namespace tesk {

QCoro::Task<> LazySectionCache::saveManifest(Json manifestJson)
{
    // The try spans building the path, starting the worker and awaiting it, so a throw at any of
    // these steps ends here. The write's own result is dropped as well: a caller cannot tell a
    // saved manifest from a failed one.
    try {
        const auto hash = manifestJson.is_object() ? json::optString(manifestJson, "hash") : std::nullopt;
        if (!hash || !isContentHash(*hash))
            co_return;
        const QString path = manifestPath(*hash);
        // The dump runs inside the worker, so this side only moves the tree. The task gets a name
        // before it is awaited because GCC 12 destroys temporaries inside a co_await expression
        // twice.
        auto work = runInWorker(
                [path, manifestJson = std::move(manifestJson)] { return SafeFile::writeAtomically(path, json::dump(manifestJson), SafeFile::OwnerOnly); });
        co_await std::move(work);
    } catch (...) {
    }
}

QCoro::Task<> LazySectionCache::saveManifest(PlaylistManifest manifest)
{
    if (!isContentHash(manifest.hash))
        co_return;
    try {
        // Must come before the capture below, which moves the manifest away together with its
        // hash.
        const QString path = manifestPath(manifest.hash);
        // Streamed: the text of a list of a million groups is never whole in memory.
        auto work = runInWorker([path, manifest = std::move(manifest)] {
            // Capturing by reference is enough: writeAtomically is called inside the worker's
            // lambda, which owns the manifest until the write returns.
            const auto produce = [&manifest](const SafeFile::PieceWriter &write) { return manifest.writeJsonTo(write); };
            return SafeFile::writeAtomically(path, produce, SafeFile::OwnerOnly);
        });
        co_await std::move(work);
    } catch (...) {
    }
}

namespace {

std::optional<Json> readManifestJson(const QString &path)
{
    bool ok = false;
    const QByteArray bytes = SafeFile::readAll(path, &ok);
    if (!ok)
        return std::nullopt;
    // Text that parses is not enough: a file holding [1] is valid JSON but no object, and gives
    // none like a failed read.
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return parsed;
}

} // namespace

QCoro::Task<std::optional<Json>> LazySectionCache::loadManifest(QString hash)
{
    if (!isContentHash(hash))
        co_return std::nullopt;
    try {
        auto work = runInWorker([path = manifestPath(hash)] { return readManifestJson(path); });
        co_return co_await std::move(work);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<PlaylistManifest>> LazySectionCache::loadManifestOf(QString hash)
{
    if (!isContentHash(hash))
        co_return std::nullopt;
    try {
        // The return type is spelled out because the returns differ in type (nullopt and a
        // manifest), which deduction would reject. The hash is copied in for the comparison after
        // decoding.
        auto work = runInWorker([hash, path = manifestPath(hash)]() -> std::optional<PlaylistManifest> {
            try {
                std::optional<Json> stored = readManifestJson(path);
                if (!stored)
                    return std::nullopt;
                PlaylistManifest manifest = PlaylistManifest::fromJson(*stored);
                // The file name alone does not prove the content: a file named for hash A whose
                // decoded manifest carries hash B gives none.
                if (manifest.hash != hash)
                    return std::nullopt;
                return manifest;
            } catch (...) {
                return std::nullopt;
            }
        });
        co_return co_await std::move(work);
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace tesk
