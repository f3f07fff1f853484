/*
 * Reads a media server's live channels, movies and series as JSON listings over HTTP and builds a
 * ContentLibrary from them. load() settles the server address and where the token comes from,
 * loadWith() waits for the token and turns a malformed answer into an error result, and
 * loadListings() runs the three requests in turn. Each listing passes through readListing() and
 * listingItems() to mapItem(), which makes the typed items. The label runs through all of this and
 * ends up in ids, group titles, messages and log lines.
 */
#include "content/sources/media_server_content_source_adapter.h"

#include "content/models/content_library.h"
#include "content/sources/source_format_error.h"
#include "platform/debug/debug_log.h"
#include "content/network/http_fetcher.h"
#include "content/network/json_answer.h"
#include "content/security/credential_masker.h"
#include "content/utils/json_text.h"

#include <QStringList>

// Every task below is created in a statement of its own and awaited by name: GCC 12
// destroys temporaries written inside a co_await expression twice.

namespace tesk {

namespace {

using TokenTask = QCoro::Task<std::optional<QString>>;

using Kind = MediaServerContentSourceAdapter::ListingKind;

// "Genres" joined with ", "; an element that is not text fails the whole load.
std::optional<QString> genresOf(const Json &object)
{
    // A missing or non-array member gives no value, while an empty array gives a value holding
    // empty text.
    const auto found = object.find("Genres");
    if (found == object.end() || !found->is_array())
        return std::nullopt;
    QStringList genres;
    for (const Json &genre : *found) {
        // The exception climbs out of listingItems(), readListing() and loadListings() to the
        // handler in loadWith(), so channels already fetched are dropped too. Channel items never
        // get here, as mapItem() reads genres for movies and series only.
        if (!genre.is_string())
            throw SourceFormatError("a genre that is not text");
        genres << JsonText::textForm(genre);
    }
    return genres.join(QStringLiteral(", "));
}

// A template because movie and series items are separate types that share these three field names.
template <typename Item>
void readFilmFields(Item &item, const Json &object)
{
    item.genre = genresOf(object);
    item.year = JsonText::memberText(object, "ProductionYear");
    item.rating = JsonText::memberText(object, "CommunityRating");
}

// Builds the item type that fits the listing. A null result tells listingItems() to leave the
// element out, which happens when it has no Id or no Name.
ContentItemPtr mapItem(const Json &object, Kind kind, const QString &label)
{
    const std::optional<QString> id = JsonText::memberText(object, "Id");
    const std::optional<QString> name = JsonText::memberText(object, "Name");
    if (!id || !name)
        return nullptr;
    // The lower-cased label keeps equal ids from differently labelled servers apart: label "Home"
    // with Id "42" gives "home_42".
    const QString itemId = label.toLower() + QLatin1Char('_') + *id;
    switch (kind) {
    case Kind::channel: {
        auto item = std::make_shared<ChannelItem>();
        item->id = itemId;
        item->title = *name;
        item->genre = label + QStringLiteral(" Live TV");
        // A channel number of 7 shows as "Ch 7"; without a number the label fills the line.
        const std::optional<QString> number = JsonText::memberText(object, "ChannelNumber");
        item->sub = number ? QStringLiteral("Ch ") + *number : label;
        return item;
    }
    case Kind::movie: {
        auto item = std::make_shared<MovieItem>();
        item->id = itemId;
        item->title = *name;
        readFilmFields(*item, object);
        return item;
    }
    case Kind::series: {
        auto item = std::make_shared<SeriesItem>();
        item->id = itemId;
        item->title = *name;
        readFilmFields(*item, object);
        // A count of 3 shows as "3 Seasons"; without a count the label stands in, as for channels.
        const std::optional<QString> seasons = JsonText::memberText(object, "ChildCount");
        item->sub = seasons ? *seasons + QStringLiteral(" Seasons") : label;
        return item;
    }
    }
    // Every case above returns, so only a value outside the three kinds gets here.
    return nullptr;
}

// A listing's items; a failed request or an "Items" value that is not an array is empty.
QCoro::Task<ContentItemList> readListing(QString url, QString token, Kind kind, QString label)
{
    // The parameters are taken by value so that the coroutine owns them across the wait: callers
    // pass temporaries, and url and label are still needed afterwards.
    QCoro::Task<HttpFetcher::JsonReply> fetching =
        HttpFetcher::readJson(url, MediaServerContentSourceAdapter::authorizationHeader(token), JsonAnswer::kSmall);
    const HttpFetcher::JsonReply answer = co_await std::move(fetching);
    // A refusal is only logged here; the check of the value below decides what is returned.
    if (answer.refusal != json::Refusal::None)
        DebugLog::line(QStringLiteral("[MediaServer]"), label + QStringLiteral(" listing refused from ")
                                                          + CredentialMasker::maskUrl(url) + QStringLiteral(": ")
                                                          + json::refusalText(answer.refusal, JsonAnswer::kSmall));
    if (!answer.value || !answer.value->is_object())
        co_return ContentItemList();
    co_return MediaServerContentSourceAdapter::listingItems(*answer.value, kind, label);
}

// Skips empty lists, so a server without movies yields a library with no movie group rather than
// an empty one.
void addGroup(ContentGroupList &list, const QString &id, const QString &title, ContentItemList items)
{
    if (!items.isEmpty())
        list.append(ContentGroup{id, title, QString(), std::move(items)});
}

// Each request is awaited before the next one is created, so they run one after another. Each asks
// for at most 500 entries, and no further page is requested.
QCoro::Task<ContentSourceLoadResult> loadListings(QString server, QString label, QString token)
{
    const QString lower = label.toLower();
    const QString films = server + QStringLiteral("/Items?IncludeItemTypes=%1&Recursive=true&Limit=500"
                                                  "&Fields=Genres,ProductionYear,CommunityRating");
    QCoro::Task<ContentItemList> readingChannels = readListing(
        server + QStringLiteral("/LiveTv/Channels?Limit=500&Fields=ChannelNumber"), token, Kind::channel, label);
    ContentItemList channels = co_await std::move(readingChannels);
    QCoro::Task<ContentItemList> readingMovies =
        readListing(films.arg(QStringLiteral("Movie")), token, Kind::movie, label);
    ContentItemList movies = co_await std::move(readingMovies);
    QCoro::Task<ContentItemList> readingSeries =
        readListing(films.arg(QStringLiteral("Series")), token, Kind::series, label);
    ContentItemList series = co_await std::move(readingSeries);

    // Must stay ahead of the addGroup() calls, which move the lists away. A failed listing also
    // counts as empty here, so one that delivers items is enough for success.
    if (channels.isEmpty() && movies.isEmpty() && series.isEmpty())
        co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::empty, QStringLiteral("No content found on ") + label
                                                                 + QStringLiteral(" server"));
    auto library = std::make_shared<ContentLibrary>();
    addGroup(library->ch, lower + QStringLiteral("_live"), label + QStringLiteral(" Live TV"), std::move(channels));
    addGroup(library->mo, lower + QStringLiteral("_movies"), label + QStringLiteral(" Movies"), std::move(movies));
    addGroup(library->se, lower + QStringLiteral("_series"), label + QStringLiteral(" Series"), std::move(series));
    ContentSourceLoadResult result;
    result.state = ContentSourceLoadState::success;
    result.library = std::move(library);
    co_return result;
}

// load() passes either a stored token or a running sign-in, not both; a sign-in result replaces
// whatever token was given.
QCoro::Task<ContentSourceLoadResult> loadWith(QString server, QString label, std::optional<QString> storedToken,
                                              std::optional<TokenTask> signingIn)
{
    try {
        std::optional<QString> token = std::move(storedToken);
        // Awaited inside the try block, so a SourceFormatError thrown during sign-in also becomes
        // the error result below.
        if (signingIn)
            token = co_await std::move(*signingIn);
        // No token and an empty token both end here, before any listing is requested, which also
        // makes the dereference below valid.
        if (!token || token->isEmpty()) {
            DebugLog::line(QStringLiteral("[MediaServer]"),
                           label + QStringLiteral(" sign-in failed on ") + CredentialMasker::maskUrl(server));
            co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::unauthorized, label + QStringLiteral(" login failed"));
        }
        QCoro::Task<ContentSourceLoadResult> listing = loadListings(server, label, *token);
        ContentSourceLoadResult result = co_await std::move(listing);
        co_return result;
    } catch (const SourceFormatError &) {
        DebugLog::line(QStringLiteral("[MediaServer]"),
                       label + QStringLiteral(" answer malformed on ") + CredentialMasker::maskUrl(server));
    }
    co_return ContentSourceLoadResult::withMessage(ContentSourceLoadState::error, QString::fromLatin1(SourceFormatError::kLoadFailedMessage));
}

} // namespace

// Joins the parts into one header value. An empty token leaves four parts, the form signIn() sends
// before it has a token; token "abc" adds Token="abc" as a fifth.
QMap<QString, QString> MediaServerContentSourceAdapter::authorizationHeader(const QString &token)
{
    QStringList parts{QStringLiteral("MediaBrowser Client=\"Tesk Player\""), QStringLiteral("Device=\"Android TV\""),
                      QStringLiteral("DeviceId=\"tesk-player-device\""), QStringLiteral("Version=\"2.0\"")};
    if (!token.isEmpty())
        parts << QStringLiteral("Token=\"") + token + QLatin1Char('"');
    return {{QStringLiteral("X-Emby-Authorization"), parts.join(QStringLiteral(", "))}};
}

// Keeps the order of the answer and skips elements that are not objects or that mapItem() turns
// down, so one incomplete entry does not cost the rest.
ContentItemList MediaServerContentSourceAdapter::listingItems(const Json &answer, ListingKind kind,
                                                              const QString &label)
{
    ContentItemList items;
    const auto found = answer.find("Items");
    if (found == answer.end() || !found->is_array())
        return items;
    for (const Json &element : *found)
        if (element.is_object())
            if (ContentItemPtr item = mapItem(element, kind, label))
                items.append(std::move(item));
    return items;
}

QCoro::Task<std::optional<QString>> MediaServerContentSourceAdapter::signIn(QString server, QString username,
                                                                            QString password)
{
    // Only the server and user name are required; an empty password is still sent.
    if (server.isEmpty() || username.isEmpty())
        co_return std::nullopt;
    Json body = Json::object();
    body["Username"] = json::str(username);
    body["Pw"] = json::str(password);
    QCoro::Task<std::optional<Json>> posting =
        HttpFetcher::postJson(server + QStringLiteral("/Users/AuthenticateByName"), std::move(body), authorizationHeader());
    const std::optional<Json> answer = co_await std::move(posting);
    if (!answer)
        co_return std::nullopt;
    // An answer without this member gives no token, the same result as a failed request.
    co_return JsonText::memberText(*answer, "AccessToken");
}

// Not a coroutine itself: its body runs to the end during the call, and only the returned task
// waits.
QCoro::Task<ContentSourceLoadResult> MediaServerContentSourceAdapter::load(ContentSourceProfile profile)
{
    // Everything the load needs of the adapter is taken now: it never touches the
    // adapter after its first wait.
    const QString server = profile.serverUrl.value_or(QString()).trimmed();
    if (server.isEmpty()) {
        const ContentSourceLoadResult missing = ContentSourceLoadResult::withMessage(
            ContentSourceLoadState::error, QStringLiteral("Missing ") + label() + QStringLiteral(" server URL"));
        return ready(missing);
    }
    std::optional<QString> storedToken;
    std::optional<TokenTask> signingIn;
    // Trimming serves the blank test only: a token of spaces leads to a sign-in, while any other
    // is passed on exactly as stored.
    if (profile.accessToken && !profile.accessToken->trimmed().isEmpty())
        storedToken = profile.accessToken;
    else
        signingIn.emplace(authenticate(profile));
    return loadWith(server, label(), std::move(storedToken), std::move(signingIn));
}

} // namespace tesk
