/*
 * Turns catalogue items into JSON objects and back. Writing starts from the common fields and the
 * kind's tag, then each kind adds its own keys; reading goes through the tag in decodeContentItem
 * to the matching fromJson, which fills a new item field by field. Both directions share small
 * helpers, so a value left out on writing comes back as none or empty on reading. A value of an
 * unexpected type ends the decode with ContentDecodeError.
 */
#include "content/models/content_item.h"

namespace tesk {

namespace contentjson {

namespace {
// Being noreturn lets the readers use the iterator right after their check. The key "title" with
// "a string" gives the message: "title" is not a string.
[[noreturn]] void fail(const char *key, const char *expected)
{
    throw ContentDecodeError(std::string("\"") + key + "\" is not " + expected);
}
} // namespace

void requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw ContentDecodeError(std::string(what) + " is not a JSON object");
}

QString requiredString(const Json &object, const char *key)
{
    auto it = object.find(key);
    // A missing key and a null both fail here, while an empty string passes.
    if (it == object.end() || !it->is_string())
        fail(key, "a string");
    return json::qstr(it->get_ref<const std::string &>());
}

std::optional<QString> optionalString(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // Numbers are not turned into text here, unlike the list elements in textList: a "year" of
    // 1999 without quotes fails the whole item.
    if (!it->is_string())
        fail(key, "a string");
    return json::qstr(it->get_ref<const std::string &>());
}

QString stringOrEmpty(const Json &object, const char *key)
{
    return optionalString(object, key).value_or(QString());
}

} // namespace contentjson

using namespace contentjson;

namespace {

// Only none is left out. A value that is set but empty is written as "", so optionalString can
// tell the two apart when reading back.
void putOptional(Json &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object[key] = json::str(*value);
}

// For plain text fields, where empty means nothing to store; stringOrEmpty turns the missing key
// back into an empty text.
void putNonEmpty(Json &object, const char *key, const QString &value)
{
    if (!value.isEmpty())
        object[key] = json::str(value);
}

void putList(Json &object, const char *key, const QStringList &list)
{
    if (!list.isEmpty())
        object[key] = json::stringArray(list);
}

// Absent or null: empty. Elements keep their text form, so a number becomes its digits.
QStringList textList(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (!it->is_array())
        throw ContentDecodeError(std::string("\"") + key + "\" is not an array");
    QStringList list;
    list.reserve(qsizetype(it->size()));
    // dump() gives an element's JSON text: ["Ann", 7, null] becomes "Ann", "7" and "null". Strings
    // are taken directly, because dump() would put quotes around them.
    for (const Json &element : *it)
        list.append(element.is_string() ? json::qstr(element.get_ref<const std::string &>())
                                        : json::qstr(element.dump()));
    return list;
}

// Absent, null and {} all end in the one shared empty map, so items without attributes allocate
// none and the result is never null.
ContentAttributesPtr readAttributes(const Json &object)
{
    auto it = object.find("attrs");
    if (it == object.end() || it->is_null())
        return emptyContentAttributes();
    if (!it->is_object())
        throw ContentDecodeError("\"attrs\" is not an object");
    if (it->empty())
        return emptyContentAttributes();
    // The map can be changed only while it is filled here; the return type makes it const for
    // everyone who shares it afterwards.
    auto map = std::make_shared<ContentAttributes>();
    for (auto member = it->begin(); member != it->end(); ++member) {
        if (!member->is_string())
            throw ContentDecodeError("an attribute value is not a string");
        map->insert(json::qstr(member.key()), json::qstr(member->get_ref<const std::string &>()));
    }
    return map;
}

} // namespace

const ContentAttributesPtr &emptyContentAttributes()
{
    // Created on first call, so items built during static initialisation can already use it as
    // their default.
    static const ContentAttributesPtr empty = std::make_shared<const ContentAttributes>();
    return empty;
}

QString contentKindTag(ContentKind kind)
{
    // These tags are what decodeContentItem compares with. A new kind needs a case here and a
    // branch there, or its records are read back as channels.
    switch (kind) {
    case ContentKind::channel:
        return QStringLiteral("channel");
    case ContentKind::movie:
        return QStringLiteral("movie");
    case ContentKind::series:
        return QStringLiteral("series");
    case ContentKind::radio:
        return QStringLiteral("radio");
    case ContentKind::game:
        return QStringLiteral("game");
    }
    return QStringLiteral("channel");
}

Json ContentItem::baseJson() const
{
    Json object = Json::object();
    // kind() is virtual, so the tag follows the concrete class.
    object["t"] = json::str(contentKindTag(kind()));
    object["id"] = json::str(id);
    object["title"] = json::str(title);
    putOptional(object, "genre", genre);
    putOptional(object, "img", img);
    putOptional(object, "bd", bd);
    putOptional(object, "desc", desc);
    const ContentAttributes &map = attributes();
    if (!map.isEmpty()) {
        Json members = Json::object();
        for (const auto &[key, value] : map)
            members[json::str(key)] = json::str(value);
        object["attrs"] = std::move(members);
    }
    return object;
}

// Fields are assigned as they are read, so a throw midway leaves this item half filled; the
// fromJson functions then drop it with their local pointer.
void ContentItem::readBase(const Json &object)
{
    requireObject(object, "an item");
    id = requiredString(object, "id");
    title = requiredString(object, "title");
    genre = optionalString(object, "genre");
    img = optionalString(object, "img");
    bd = optionalString(object, "bd");
    desc = optionalString(object, "desc");
    attrs = readAttributes(object);
}

// Adds to the object baseJson began, so these keys must stay different from the base keys and from
// "sub".
void FilmDetails::writeFilm(Json &object) const
{
    putOptional(object, "year", year);
    putOptional(object, "rating", rating);
    putOptional(object, "dur", dur);
    putOptional(object, "stu", stu);
    putList(object, "dir", dir);
    putList(object, "act", act);
}

// Relies on readBase having run first, since that is where the object check is made.
void FilmDetails::readFilm(const Json &object)
{
    year = optionalString(object, "year");
    rating = optionalString(object, "rating");
    dur = optionalString(object, "dur");
    stu = optionalString(object, "stu");
    dir = textList(object, "dir");
    act = textList(object, "act");
}

Json ChannelItem::toJson() const
{
    Json object = baseJson();
    putNonEmpty(object, "sub", sub);
    return object;
}

std::shared_ptr<ChannelItem> ChannelItem::fromJson(const Json &object)
{
    auto item = std::make_shared<ChannelItem>();
    item->readBase(object);
    item->sub = stringOrEmpty(object, "sub");
    return item;
}

Json MovieItem::toJson() const
{
    Json object = baseJson();
    writeFilm(object);
    return object;
}

std::shared_ptr<MovieItem> MovieItem::fromJson(const Json &object)
{
    auto item = std::make_shared<MovieItem>();
    item->readBase(object);
    item->readFilm(object);
    return item;
}

Json SeriesItem::toJson() const
{
    Json object = baseJson();
    writeFilm(object);
    putNonEmpty(object, "sub", sub);
    return object;
}

std::shared_ptr<SeriesItem> SeriesItem::fromJson(const Json &object)
{
    auto item = std::make_shared<SeriesItem>();
    item->readBase(object);
    item->readFilm(object);
    item->sub = stringOrEmpty(object, "sub");
    return item;
}

Json RadioItem::toJson() const
{
    Json object = baseJson();
    putNonEmpty(object, "station", station);
    return object;
}

std::shared_ptr<RadioItem> RadioItem::fromJson(const Json &object)
{
    auto item = std::make_shared<RadioItem>();
    item->readBase(object);
    item->station = stringOrEmpty(object, "station");
    return item;
}

Json GameItem::toJson() const
{
    Json object = baseJson();
    putNonEmpty(object, "sub", sub);
    return object;
}

std::shared_ptr<GameItem> GameItem::fromJson(const Json &object)
{
    auto item = std::make_shared<GameItem>();
    item->readBase(object);
    item->sub = stringOrEmpty(object, "sub");
    return item;
}

ContentItemPtr decodeContentItem(const Json &object)
{
    requireObject(object, "an item");
    // A tag that is present but not a string, such as 5, throws instead of falling back to a
    // channel.
    const std::optional<QString> tag = optionalString(object, "t");
    // An absent tag compares unequal to each name and so reaches the last return.
    if (tag == QLatin1String("movie"))
        return MovieItem::fromJson(object);
    if (tag == QLatin1String("series"))
        return SeriesItem::fromJson(object);
    if (tag == QLatin1String("radio"))
        return RadioItem::fromJson(object);
    if (tag == QLatin1String("game"))
        return GameItem::fromJson(object);
    // Only channel fields are read here: a record tagged "clip" with a "year" loses the year, and
    // toJson then tags it "channel".
    return ChannelItem::fromJson(object);
}

} // namespace tesk
