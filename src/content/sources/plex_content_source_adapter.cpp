/*
 * Loads a Plex server's film and show libraries in two stages: the section list first, then the
 * contents of each section, one request at a time. A load is checked for an address and a token,
 * then runs inside a guard that turns a malformed answer into an error result. Inside it, each
 * section's answer becomes items and then one group, and a load that gathered no group ends as
 * empty rather than as success. The parsing helpers return pointers into the parsed answer, so
 * that answer has to outlive them.
 */
#include "content/sources/plex_content_source_adapter.h"

#include "content/models/content_library.h"
#include "content/sources/source_format_error.h"
#include "platform/debug/debug_log.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/network/url_encoding.h"
#include "content/security/credential_masker.h"
#include "content/utils/json_text.h"

#include <QStringList>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

const QString kPlexTag = QStringLiteral("[Plex]");

// The "MediaContainer" object of an answer, or null when there is none; one that is
// not an object fails the whole load.
const Json *containerOf(const Json &answer)
{
    // A missing member and an explicit null are treated alike, as no container, so the callers see
    // an empty answer instead of a failure.
    const auto found = answer.find("MediaContainer");
    if (found == answer.end() || found->is_null())
        return nullptr;
    if (!found->is_object())
        throw SourceFormatError("\"MediaContainer\" is not an object");
    return &*found;
}

// The array under `key` of a container, or null.
const Json *arrayOf(const Json *container, const char *key)
{
    // Takes the null that containerOf() may return, so the two calls can be nested without a check
    // between them. A member of another type counts as missing here and does not throw.
    if (!container)
        return nullptr;
    const auto found = container->find(key);
    return found != container->end() && found->is_array() ? &*found : nullptr;
}

// The non-empty tags of "Genre" joined with ", "; a "Genre" that is not an array
// fails the whole load.
std::optional<QString> genreOf(const Json &item)
{
    // A missing "Genre" gives none, while a present array without usable tags gives an empty text.
    // A null "Genre" is present but no array, so it throws.
    const auto found = item.find("Genre");
    if (found == item.end())
        return std::nullopt;
    if (!found->is_array())
        throw SourceFormatError("\"Genre\" is not an array");
    QStringList tags;
    for (const Json &genre : *found) {
        // Elements that are not objects are passed over singly; only the outer shape is strict.
        // Tags "Drama", "" and "Crime" give "Drama, Crime".
        if (!genre.is_object())
            continue;
        const QString tag = JsonText::memberText(genre, "tag").value_or(QString());
        if (!tag.isEmpty())
            tags << tag;
    }
    return tags.join(QStringLiteral(", "));
}

// Builds the part that films and shows have in common. An object without a rating key or a title
// gives null, which the caller must skip; the other fields stay none when missing. The section key
// is part of the id: key "1042" in section "3" becomes "plex_3_1042".
template <typename Item>
std::shared_ptr<Item> mapItem(const Json &object, const QString &sectionKey)
{
    const std::optional<QString> ratingKey = JsonText::memberText(object, "ratingKey");
    const std::optional<QString> title = JsonText::memberText(object, "title");
    if (!ratingKey || !title)
        return nullptr;
    auto item = std::make_shared<Item>();
    item->id = QStringLiteral("plex_") + sectionKey + QLatin1Char('_') + *ratingKey;
    item->title = *title;
    item->year = JsonText::memberText(object, "year");
    item->rating = JsonText::memberText(object, "audienceRating");
    item->genre = genreOf(object);
    return item;
}

// Keeps the server's order and drops elements that cannot be mapped. An exception from genreOf()
// is not caught here, so one malformed genre ends the whole load, not just its item.
ContentItemList mapSection(const Json &metadata, bool shows, const QString &sectionKey)
{
    ContentItemList items;
    for (const Json &element : metadata) {
        if (!element.is_object())
            continue;
        if (shows) {
            std::shared_ptr<SeriesItem> show = mapItem<SeriesItem>(element, sectionKey);
            if (!show)
                continue;
            // A show with a "childCount" of 5 gets the subtitle "5 Seasons"; one without a count
            // gets "Plex".
            const std::optional<QString> seasons = JsonText::memberText(element, "childCount");
            show->sub = seasons ? *seasons + QStringLiteral(" Seasons") : QStringLiteral("Plex");
            items.append(std::move(show));
        } else if (std::shared_ptr<MovieItem> film = mapItem<MovieItem>(element, sectionKey)) {
            items.append(std::move(film));
        }
    }
    return items;
}

// The texts are taken by value because they must live in the coroutine's frame across every wait
// below.
QCoro::Task<ContentSourceLoadResult> loadWith(QString base, QString token)
{
    const QMap<QString, QString> headers = PlexContentSourceAdapter::requestHeaders(token);
    QCoro::Task<std::optional<Json>> listing = HttpFetcher::getJson(base + QStringLiteral("/library/sections"), headers);
    const std::optional<Json> answer = co_await std::move(listing);
    // Points into `answer`, which stays in this frame until the load ends. A malformed container
    // throws here, before any section is requested.
    const Json *directory = answer ? arrayOf(containerOf(*answer), "Directory") : nullptr;
    if (!directory || directory->empty())
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty, QStringLiteral("No Plex libraries found"));

    auto library = std::make_shared<ContentLibrary>();
    // The sections are awaited in turn, so the groups appear in the server's order and no two
    // requests of one load run together.
    for (const PlexContentSourceAdapter::Section &section : PlexContentSourceAdapter::librarySections(*answer)) {
        // A section holds a whole library: the bounds of a catalogue.
        const QString address =
            base + QStringLiteral("/library/sections/") + UrlEncoding::component(section.key) + QStringLiteral("/all");
        QCoro::Task<HttpFetcher::JsonReply> reading = HttpFetcher::readJson(address, headers, JsonAnswer::kCatalog);
        const HttpFetcher::JsonReply content = co_await std::move(reading);
        // The base address comes from the profile and may itself hold credentials, hence the
        // masking before it is logged. The token travels in a header and is not part of this
        // address.
        if (content.refusal != json::Refusal::None)
            DebugLog::line(kPlexTag, QStringLiteral("section refused from ") + CredentialMasker::maskUrl(address)
                                         + QStringLiteral(": ") + json::refusalText(content.refusal, JsonAnswer::kCatalog));
        // One section without a usable answer is left out and the loop goes on, so the other
        // sections still load.
        if (!content.value || !content.value->is_object())
            continue;
        ContentItemList items = PlexContentSourceAdapter::sectionItems(*content.value, section.type, section.key);
        if (items.isEmpty())
            continue;
        // Only "movie" and "show" sections yield items, so whatever gets this far and is not a
        // show is a film section. Section "2" gets the group id "plex_show_2" or "plex_movie_2".
        const bool shows = section.type == QLatin1String("show");
        const QString groupId = (shows ? QStringLiteral("plex_show_") : QStringLiteral("plex_movie_")) + section.key;
        (shows ? library->se : library->mo).append(ContentGroup{groupId, section.title, QString(), std::move(items)});
    }
    if (library->mo.isEmpty() && library->se.isEmpty())
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty, QStringLiteral("No Plex content found"));
    ContentSourceLoadResult result;
    result.state = ContentSourceLoadState::success;
    result.library = std::move(library);
    co_return result;
}

// A coroutine's exception surfaces where its task is awaited, so the await has to stand inside the
// try block. Other exception types pass through to the caller.
QCoro::Task<ContentSourceLoadResult> loadGuarded(QString base, QString token)
{
    try {
        // `base` is copied, not moved, because the handler below still needs it for the log line.
        QCoro::Task<ContentSourceLoadResult> loading = loadWith(base, std::move(token));
        ContentSourceLoadResult result = co_await std::move(loading);
        co_return result;
    } catch (const SourceFormatError &) {
        DebugLog::line(kPlexTag, QStringLiteral("answer malformed on ") + CredentialMasker::maskUrl(base));
    }
    co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QString::fromLatin1(SourceFormatError::kLoadFailedMessage));
}

} // namespace

// A Plex server answers in XML unless "Accept" asks for JSON, and all the parsing here expects
// JSON.
QMap<QString, QString> PlexContentSourceAdapter::requestHeaders(const QString &token)
{
    return {{QStringLiteral("X-Plex-Token"), token},
            {QStringLiteral("X-Plex-Product"), QStringLiteral("Tesk Player")},
            {QStringLiteral("X-Plex-Client-Identifier"), QStringLiteral("tesk-player-device")},
            {QStringLiteral("Accept"), QStringLiteral("application/json")}};
}

QList<PlexContentSourceAdapter::Section> PlexContentSourceAdapter::librarySections(const Json &answer)
{
    QList<Section> sections;
    const Json *directory = arrayOf(containerOf(answer), "Directory");
    if (!directory)
        return sections;
    for (const Json &section : *directory) {
        if (!section.is_object())
            continue;
        const std::optional<QString> key = JsonText::memberText(section, "key");
        // The key goes into the request path as one encoded segment, so "/" and "?"
        // stay inside it. "." and ".." cannot: the network stack decodes "%2E" and
        // folds such segments away, which would reach another path of the server.
        if (!key || *key == QLatin1String(".") || *key == QLatin1String(".."))
            continue;
        // A section without a type is kept with an empty one: it is still requested, but
        // sectionItems() then gives nothing for it. A missing title falls back to "Plex".
        sections.append(Section{*key, JsonText::memberText(section, "type").value_or(QString()),
                                JsonText::memberText(section, "title").value_or(QStringLiteral("Plex"))});
    }
    return sections;
}

ContentItemList PlexContentSourceAdapter::sectionItems(const Json &answer, const QString &type,
                                                       const QString &sectionKey)
{
    // The container is examined before the type, so a malformed one throws even for a section
    // whose type would give no items.
    const Json *metadata = arrayOf(containerOf(answer), "Metadata");
    const bool shows = type == QLatin1String("show");
    if (!metadata || (!shows && type != QLatin1String("movie")))
        return ContentItemList();
    return mapSection(*metadata, shows, sectionKey);
}

// Not a coroutine itself: it checks the profile and returns either a finished task or the one of
// loadGuarded(). That task owns copies of both texts and uses neither this object nor the profile.
QCoro::Task<ContentSourceLoadResult> PlexContentSourceAdapter::load(ContentSourceProfile profile)
{
    QString base = profile.serverUrl.value_or(QString()).trimmed();
    const QString token = profile.accessToken.value_or(QString()).trimmed();
    if (base.isEmpty())
        return ready(ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QStringLiteral("Missing Plex server URL")));
    if (token.isEmpty())
        return ready(ContentSourceLoadResult::withMessage(ContentSourceLoadState::unauthorized, QStringLiteral("Missing Plex token")));
    // The request paths begin with "/", so a base ending in "//" loses both slashes first.
    // Trimming came earlier, as a trailing space would hide them from this test.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return loadGuarded(base, token);
}

} // namespace tesk
