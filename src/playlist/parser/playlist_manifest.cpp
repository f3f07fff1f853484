/*
 * Converts a playlist manifest to JSON and back. Writing has two paths that must give the same
 * text: `toJson` builds a tree, while `writeJsonInto` appends the text title by title, either into
 * one buffer for `toJsonBytes` or through a piece writer for `writeJsonTo`. Reading goes through
 * `fromJson`, which checks each member's type with the `require` helpers and lets their
 * `ManifestFormatError` end the read.
 */
#include "playlist/parser/playlist_manifest.h"

#include "content/models/entry_text_bounds.h"
#include "platform/storage/text_in_pieces.h"

#include <limits>
#include <utility>

namespace tesk {

namespace {

// The reference points into `object`, so it is good only while the caller keeps that object alive
// and unchanged.
const Json &requireMember(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end())
        throw ManifestFormatError(std::string("manifest lacks \"") + key + "\"");
    return *it;
}

// A JSON integer that fits in 64 bits; fractional numbers and other types are refused.
qint64 requireInteger(const Json &value, const std::string &what)
{
    // Unsigned values are tested first because they count as integers too: 9223372036854775808,
    // one above the qint64 maximum, is refused here, where the plain conversion below would turn
    // it negative.
    if (value.is_number_unsigned()) {
        if (value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            throw ManifestFormatError("manifest \"" + what + "\" is out of range");
        return qint64(value.get<quint64>());
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    throw ManifestFormatError("manifest \"" + what + "\" is not an integer");
}

const Json &requireObject(const Json &object, const char *key)
{
    const Json &value = requireMember(object, key);
    if (!value.is_object())
        throw ManifestFormatError(std::string("manifest \"") + key + "\" is not an object");
    return value;
}

// Older or foreign writers may use names we do not know; their entries belong to live.
ContentSection sectionOfMember(const std::string &name)
{
    return contentSectionFromName(json::qstr(name)).value_or(ContentSection::live);
}

// Shared by both writers, so the counts come out alike in the tree and in the streamed text.
Json countsToJson(const OrderedMap<ContentSection, qint64> &counts)
{
    Json countsJson = Json::object();
    for (const auto &[section, count] : counts)
        countsJson[json::str(contentSectionName(section))] = count;
    return countsJson;
}

} // namespace

Json PlaylistManifest::toJson() const
{
    Json countsJson = countsToJson(counts);
    Json groupsJson = Json::object();
    for (const auto &[section, titles] : groups)
        groupsJson[json::str(contentSectionName(section))] = json::stringArray(titles);

    // `writeJsonInto` spells out these members by hand in the same order; a member added, renamed
    // or moved here has to change there too.
    Json out = Json::object();
    out["hash"] = json::str(hash);
    out["total"] = total;
    out["counts"] = std::move(countsJson);
    out["groups"] = std::move(groupsJson);
    return out;
}

// Only ever appends to `out` and never looks back at it, since `spill` may have emptied it. The
// closing brackets come after the last `spill`, so on success `out` still holds text the caller
// has to take.
template <typename Spill>
bool PlaylistManifest::writeJsonInto(QByteArray &out, Spill spill) const
{
    out += "{\"hash\":" + json::dump(Json(json::str(hash))) + ",\"total\":" + QByteArray::number(total)
            + ",\"counts\":" + json::dump(countsToJson(counts)) + ",\"groups\":{";
    bool firstSection = true;
    for (const auto &[section, titles] : groups) {
        // The exchange yields true once, for the first section, so a comma goes before each later
        // one and none trails.
        if (!std::exchange(firstSection, false))
            out += ',';
        out += json::dump(Json(json::str(contentSectionName(section)))) + ":[";
        for (qsizetype i = 0; i < titles.size(); ++i) {
            if (i > 0)
                out += ',';
            out += json::dump(Json(json::str(titles[i])));
            if (!spill())
                return false;
        }
        out += ']';
    }
    out += "}}";
    return true;
}

QByteArray PlaylistManifest::toJsonBytes() const
{
    QByteArray out;
    // 256 for the fixed parts, then two quotes and a comma per title: "News" and "Sport" give 256
    // + 7 + 8 = 271. Escapes and non-ASCII text can need more, and the buffer then grows.
    qsizetype estimate = 256;
    for (const auto &[section, titles] : groups)
        for (const QString &title : titles)
            estimate += title.size() + 3;
    out.reserve(estimate);
    // This `spill` never stops the writing, so the result needs no check.
    writeJsonInto(out, [] { return true; });
    return out;
}

bool PlaylistManifest::writeJsonTo(const SafeFile::PieceWriter &write) const
{
    // The text of a million groups runs to 16 MB and more, beside the manifest itself.
    return writeTextInPieces(write, [this](QByteArray &out, const auto &spill) { return writeJsonInto(out, spill); });
}

PlaylistManifest PlaylistManifest::fromJson(const Json &json)
{
    if (!json.is_object())
        throw ManifestFormatError("manifest is not an object");
    // Filled locally and returned only when complete, so a throw leaves the caller no half-read
    // manifest.
    PlaylistManifest manifest;

    const Json &hashJson = requireMember(json, "hash");
    if (!hashJson.is_string())
        throw ManifestFormatError("manifest \"hash\" is not a string");
    manifest.hash = json::qstr(hashJson.get<std::string>());

    manifest.total = requireInteger(requireMember(json, "total"), "total");

    for (const auto &[name, value] : requireObject(json, "counts").items())
        manifest.counts[sectionOfMember(name)] = requireInteger(value, "counts." + name);

    for (const auto &[name, value] : requireObject(json, "groups").items()) {
        if (!value.is_array())
            throw ManifestFormatError("manifest \"groups." + name + "\" is not an array");
        QStringList titles;
        titles.reserve(qsizetype(value.size()));
        bool anyCut = false;
        for (const Json &title : value) {
            if (!title.is_string())
                throw ManifestFormatError("manifest \"groups." + name + "\" holds a non-text title");
            // Held to the bound a fresh scan of the list cuts titles to: a manifest
            // stored before that bound existed gives the screens no longer titles.
            const QString whole = json::qstr(title.get_ref<const std::string &>());
            const QString cut = EntryTextBounds::cutText(whole);
            anyCut = anyCut || cut.size() != whole.size();
            titles.append(cut);
        }
        // Two titles that differ only beyond the bound are equal once cut; the first keeps its
        // place. A list with no cut title is kept as stored.
        if (anyCut)
            titles.removeDuplicates(); // as the scan lists a cut title once
        manifest.groups[sectionOfMember(name)] = std::move(titles);
    }
    return manifest;
}

} // namespace tesk
