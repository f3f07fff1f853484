// Media-server answers: an Emby/Jellyfin listing, a Plex section list and section
// content, an HDHomeRun line-up, each read as the adapters read it (within the bounds
// of its kind). Each maps to items or fails cleanly, every item carries its source's id
// prefix, and what is stored of the items reads back the same.

#include "content/models/content_library.h"
#include "content/network/json_answer.h"
#include "content/sources/hdhomerun_content_source_adapter.h"
#include "content/sources/media_server_content_source_adapter.h"
#include "content/sources/plex_content_source_adapter.h"
#include "content/sources/source_format_error.h"
#include "support/fuzz_support.h"

using namespace tesk;

namespace {

// The object elements of the array under `key` of `holder`: an upper bound of the
// items a reader can make of it.
qsizetype objectElements(const Json &holder, const char *key)
{
    const auto found = holder.find(key);
    if (found == holder.end() || !found->is_array())
        return 0;
    qsizetype count = 0;
    for (const Json &element : *found)
        count += element.is_object();
    return count;
}

std::optional<Json> answerOf(const QByteArray &bytes, const json::Bounds &bounds)
{
    return JsonAnswer::parse(bytes, bounds, JsonAnswer::Utf8::Repair).value;
}

const Json &plexContainer(const Json &answer)
{
    static const Json none = Json::object();
    const auto found = answer.find("MediaContainer");
    return found != answer.end() && found->is_object() ? *found : none;
}

// The items as one stored group: written, read and written again, the same.
void checkStoredForm(const ContentItemList &items, ContentKind kind, const QString &idPrefix)
{
    for (const ContentItemPtr &item : items) {
        FUZZ_CHECK(item && item->kind() == kind);
        FUZZ_CHECK(item->id.startsWith(idPrefix));
    }
    ContentLibrary library;
    ContentGroupList &list = kind == ContentKind::channel ? library.ch : kind == ContentKind::movie ? library.mo : library.se;
    list.append(ContentGroup{QStringLiteral("g"), QStringLiteral("Group"), QString(), items});
    const Json stored = library.toJson();
    FUZZ_CHECK(ContentLibrary::fromJson(stored).toJson() == stored);
}

void checkListing(const QByteArray &bytes)
{
    const std::optional<Json> answer = answerOf(bytes, JsonAnswer::kSmall);
    if (!answer || !answer->is_object())
        return;
    const std::pair<MediaServerContentSourceAdapter::ListingKind, ContentKind> kinds[] = {
        {MediaServerContentSourceAdapter::ListingKind::channel, ContentKind::channel},
        {MediaServerContentSourceAdapter::ListingKind::movie, ContentKind::movie},
        {MediaServerContentSourceAdapter::ListingKind::series, ContentKind::series},
    };
    for (const auto &[listing, kind] : kinds) {
        for (const QString label : {QStringLiteral("Emby"), QStringLiteral("Jellyfin")}) {
            try {
                const ContentItemList items = MediaServerContentSourceAdapter::listingItems(*answer, listing, label);
                FUZZ_CHECK(items.size() <= objectElements(*answer, "Items"));
                checkStoredForm(items, kind, label.toLower() + u'_');
            } catch (const SourceFormatError &) {
            }
        }
    }
}

void checkPlex(const QByteArray &sectionList, const QByteArray &sectionContent)
{
    if (const std::optional<Json> answer = answerOf(sectionList, JsonAnswer::kSmall); answer && answer->is_object()) {
        try {
            const QList<PlexContentSourceAdapter::Section> sections = PlexContentSourceAdapter::librarySections(*answer);
            FUZZ_CHECK(sections.size() <= objectElements(plexContainer(*answer), "Directory"));
            for (const PlexContentSourceAdapter::Section &section : sections)
                FUZZ_CHECK(section.key != u"." && section.key != u"..");
        } catch (const SourceFormatError &) {
        }
    }
    const std::optional<Json> content = answerOf(sectionContent, JsonAnswer::kCatalog);
    if (!content || !content->is_object())
        return;
    const QString key = QStringLiteral("7");
    for (const QString type : {QStringLiteral("movie"), QStringLiteral("show"), QStringLiteral("artist")}) {
        try {
            const ContentItemList items = PlexContentSourceAdapter::sectionItems(*content, type, key);
            FUZZ_CHECK(items.size() <= objectElements(plexContainer(*content), "Metadata"));
            FUZZ_CHECK(type != u"artist" || items.isEmpty());
            checkStoredForm(items, type == u"show" ? ContentKind::series : ContentKind::movie,
                            QStringLiteral("plex_7_"));
        } catch (const SourceFormatError &) {
        }
    }
}

void checkLineup(const QByteArray &bytes)
{
    const std::optional<Json> lineup = answerOf(bytes, JsonAnswer::kSmall);
    if (!lineup)
        return;
    const ContentItemList channels = HdhomerunContentSourceAdapter::lineupChannels(*lineup);
    FUZZ_CHECK(channels.size() <= qsizetype(lineup->is_array() ? lineup->size() : 0));
    checkStoredForm(channels, ContentKind::channel, QStringLiteral("hdhr_"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    // Emby/Jellyfin listing, Plex section list, Plex section content, HDHomeRun line-up.
    const std::vector<QByteArray> parts = fuzz::splitInput(data, size, 4);
    checkListing(parts[0]);
    checkPlex(parts[1], parts[2]);
    checkLineup(parts[3]);
    return 0;
}
