/*
 * Turns the category and stream lists of an Xtream panel into the live and film halves of a
 * library. Both halves take the same path: the categories become an ordered map of names, the
 * streams become items collected by category key, and the two are then joined into groups. Groups
 * of listed categories come first, in the panel's order, followed by those whose key no category
 * names. Nothing is requested here; the client only supplies the stream addresses.
 */
#include "content/sources/xtream_catalog_mapper.h"

#include "content/sources/xtream_api_client.h"
#include "content/models/entry_text_bounds.h"
#include "content/utils/json_text.h"
#include "platform/text/text_bound.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace tesk {

namespace {

std::optional<QString> nonEmptyText(QString text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(std::move(text));
}

// Category keys and names in answer order: a repeated key keeps its first place and
// takes the later name.
struct CategoryMap {
    // Holds the same keys as `names`. The list is what keeps the order, since a QHash has none.
    QStringList keys;
    QHash<QString, QString> names;

    static CategoryMap from(const std::vector<Json> &categories, const QString &defaultName)
    {
        CategoryMap map;
        for (const Json &category : categories) {
            const QString key = JsonText::memberText(category, "category_id").value_or(QString());
            // This test must come before the insert, which would make every key look known. Keys 7
            // "News", 9 "Sport", 7 "World" give the order 7, 9, with 7 named "World".
            if (!map.names.contains(key))
                map.keys << key;
            map.names.insert(key, EntryTextBounds::cutText(
                                          JsonText::memberText(category, "category_name").value_or(defaultName)));
        }
        return map;
    }
    // None tells an unlisted category from one listed with an empty name, which a plain value()
    // lookup could not.
    std::optional<QString> nameOf(const QString &key) const
    {
        const auto found = names.constFind(key);
        return found == names.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
};

// The kept items of one list, by category key in first-occurrence order.
struct ItemsByCategory {
    QStringList keys;
    QHash<QString, ContentItemList> items;

    // A key enters `keys` only when its list is created, so each stands there once and its list
    // holds at least one item.
    void add(const QString &key, ContentItemPtr item)
    {
        auto found = items.find(key);
        if (found == items.end()) {
            keys << key;
            found = items.insert(key, {});
        }
        found->append(std::move(item));
    }
};

// The common fields of a stream; none when the stream is skipped.
struct StreamFields {
    qint64 id = 0;
    QString title;
    QString categoryKey;
};

// Decides which streams are kept: those with an id of at least 1 and a title that is not blank.
std::optional<StreamFields> streamFields(const Json &stream)
{
    StreamFields fields;
    const std::optional<QString> id = JsonText::memberText(stream, "stream_id");
    // A missing id and one that is no integer both become 0, which the range check then rejects.
    fields.id = id ? JsonText::parseInteger(*id).value_or(0) : 0;
    if (fields.id < 1)
        return std::nullopt;
    // Trimmed before it is cut, so leading blanks use up none of the permitted length and a name
    // of blanks alone ends up empty.
    fields.title = EntryTextBounds::cutText(JsonText::memberText(stream, "name").value_or(QString()).trimmed());
    if (fields.title.isEmpty())
        return std::nullopt;
    // A stream without a category falls under key "0". It joins a listed category of that key if
    // there is one, and otherwise becomes a group of its own.
    fields.categoryKey = JsonText::memberText(stream, "category_id").value_or(QStringLiteral("0"));
    return fields;
}

using ItemBuilder = std::function<ContentItemPtr(const Json &stream, const StreamFields &fields,
                                                 const std::optional<QString> &category)>;

// `build` runs for kept streams only, so it can rely on a valid id and title. Its category is none
// when the stream's key is not listed.
ItemsByCategory mapStreams(const std::vector<Json> &streams, const CategoryMap &categories, const ItemBuilder &build)
{
    ItemsByCategory out;
    for (const Json &stream : streams) {
        const std::optional<StreamFields> fields = streamFields(stream);
        if (!fields)
            continue;
        out.add(fields->categoryKey, build(stream, *fields, categories.nameOf(fields->categoryKey)));
    }
    return out;
}

// Joins names and items in two passes, so that no kept stream is lost when its category is not
// listed.
ContentGroupList groupsOf(const CategoryMap &categories, ItemsByCategory streams, const QString &prefix,
                          const QString &orphanTitle)
{
    ContentGroupList groups;
    for (const QString &key : categories.keys) {
        const auto found = streams.items.constFind(key);
        // A category without kept streams produces no group.
        if (found == streams.items.constEnd() || found->isEmpty())
            continue;
        const QString title = categories.names.value(key);
        // Prefix "live_", key "7" and title "News HD" give the id "live_7_news_hd". The key
        // matters because a title in a non-Latin script leaves nothing behind in the slug.
        groups.append(ContentGroup{XtreamCatalogMapper::slug(prefix + key + QLatin1Char('_') + title), title,
                                   QString(), *found});
    }
    // Every unlisted key gets a separate group. They share `orphanTitle` and differ by id: key
    // "12" gives "live_12".
    for (const QString &key : streams.keys) {
        if (categories.names.contains(key))
            continue;
        groups.append(ContentGroup{XtreamCatalogMapper::slug(prefix + key), orphanTitle, QString(),
                                   streams.items.value(key)});
    }
    return groups;
}

std::optional<QString> iconOf(const Json &stream)
{
    return nonEmptyText(text_bound::firstUnits(JsonText::memberText(stream, "stream_icon").value_or(QString()).trimmed(),
                                               EntryTextBounds::kPictureAddress));
}

} // namespace

// Keeps ASCII letters and digits and folds each run of other characters, underscores included,
// into one "_". "Sport / HD!" becomes "sport_hd_" and, after the ends are stripped, "sport_hd".
QString XtreamCatalogMapper::slug(const QString &text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    bool inRun = false;
    for (const QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += u'_';
            inRun = true;
        }
    }
    qsizetype start = 0;
    qsizetype end = out.size();
    while (start < end && out[start] == u'_')
        ++start;
    while (end > start && out[end - 1] == u'_')
        --end;
    // Text with nothing to keep, such as "***" or an empty one, still needs an id and gets
    // "group".
    return start == end ? QStringLiteral("group") : out.mid(start, end - start);
}

// Series are not touched, only `ch` and `mo` are filled. The item builders hold `client` by
// reference, which is sound because mapStreams() calls them before it returns.
ContentLibrary XtreamCatalogMapper::buildLiveAndMovies(const XtreamApiClient &client,
                                                       std::vector<Json> liveCategories,
                                                       std::vector<Json> liveStreams,
                                                       std::vector<Json> vodCategories, std::vector<Json> vodStreams)
{
    const CategoryMap liveMap = CategoryMap::from(liveCategories, QStringLiteral("Live"));
    const CategoryMap vodMap = CategoryMap::from(vodCategories, QStringLiteral("Movies"));

    ItemsByCategory channels = mapStreams(
        liveStreams, liveMap, [&client](const Json &stream, const StreamFields &fields, const std::optional<QString> &category) {
            auto item = std::make_shared<ChannelItem>();
            // Live and film ids have different prefixes, so stream 15 of each list stays distinct:
            // "xt_live_15" and "xt_vod_15".
            item->id = QStringLiteral("xt_live_") + QString::number(fields.id);
            item->title = fields.title;
            item->genre = category;
            item->sub = category.value_or(QString());
            item->img = iconOf(stream);
            auto attrs = std::make_shared<ContentAttributes>();
            // The address contains the account's user name and password as path segments, so this
            // attribute is as confidential as they are. Without a container extension the client
            // uses "ts", and "mp4" for the films below.
            attrs->insert(QStringLiteral("stream-url"),
                          client.liveStreamUrl(fields.id, JsonText::memberText(stream, "container_extension")));
            if (const std::optional<QString> epgId = JsonText::memberText(stream, "epg_channel_id"))
                attrs->insert(QStringLiteral("tvg-id"), EntryTextBounds::cutText(*epgId));
            item->attrs = std::move(attrs);
            return ContentItemPtr(std::move(item));
        });
    ItemsByCategory films = mapStreams(
        vodStreams, vodMap, [&client](const Json &stream, const StreamFields &fields, const std::optional<QString> &category) {
            auto item = std::make_shared<MovieItem>();
            item->id = QStringLiteral("xt_vod_") + QString::number(fields.id);
            item->title = fields.title;
            item->genre = category;
            item->img = iconOf(stream);
            item->desc = JsonText::memberText(stream, "plot");
            item->year = JsonText::memberText(stream, "year");
            item->rating = JsonText::memberText(stream, "rating");
            auto attrs = std::make_shared<ContentAttributes>();
            attrs->insert(QStringLiteral("stream-url"),
                          client.movieStreamUrl(fields.id, JsonText::memberText(stream, "container_extension")));
            // The bare stream number is stored as well, so a reader need not take it out of the
            // address or the item id.
            attrs->insert(QStringLiteral("xtream-stream-id"), QString::number(fields.id));
            item->attrs = std::move(attrs);
            return ContentItemPtr(std::move(item));
        });

    ContentLibrary library;
    // The last argument titles the groups of unlisted categories; it equals the default name given
    // to listed ones that have none.
    library.ch = groupsOf(liveMap, std::move(channels), QStringLiteral("live_"), QStringLiteral("Live"));
    library.mo = groupsOf(vodMap, std::move(films), QStringLiteral("vod_"), QStringLiteral("Movies"));
    return library;
}

} // namespace tesk
