/*
 * Converts a library of grouped entries to JSON and back. Both directions walk kListKeys by index
 * and reach the matching member through list(), so the key order and the switch there must stay in
 * step. Each group converts itself and hands its items to the item code. Decoding fills a local
 * value, so a throw part-way leaves the caller no half-read library.
 */
#include "content/models/content_library.h"

namespace tesk {

using namespace contentjson;

Json ContentGroup::toJson() const
{
    Json object = Json::object();
    object["id"] = json::str(id);
    object["title"] = json::str(title);
    if (!sub.isEmpty())
        object["sub"] = json::str(sub);
    Json array = Json::array();
    for (const ContentItemPtr &item : items)
        array.push_back(item->toJson());
    object["items"] = std::move(array);
    return object;
}

ContentGroup ContentGroup::fromJson(const Json &object)
{
    requireObject(object, "a group");
    ContentGroup group;
    group.id = requiredString(object, "id");
    group.title = requiredString(object, "title");
    group.sub = stringOrEmpty(object, "sub");
    auto items = object.find("items");
    if (items == object.end() || !items->is_array())
        throw ContentDecodeError("\"items\" is not an array");
    group.items.reserve(qsizetype(items->size()));
    for (const Json &element : *items)
        group.items.append(decodeContentItem(element));
    return group;
}

const ContentGroupList &ContentLibrary::list(int position) const
{
    switch (position) {
    case 0:
        return ch;
    case 1:
        return mo;
    case 2:
        return se;
    case 3:
        return ra;
    // Position 4 lands here, and so does any value outside 0 to 4: no index is rejected.
    default:
        return ga;
    }
}

ContentGroupList &ContentLibrary::list(int position)
{
    // std::as_const picks the const overload; without it this would call itself without end.
    // Casting const away is sound because this object is not const here.
    return const_cast<ContentGroupList &>(std::as_const(*this).list(position));
}

Json ContentLibrary::toJson() const
{
    Json object = Json::object();
    for (int position = 0; position < int(kListKeys.size()); ++position) {
        Json array = Json::array();
        for (const ContentGroup &group : list(position))
            array.push_back(group.toJson());
        object[kListKeys[size_t(position)]] = std::move(array);
    }
    return object;
}

ContentLibrary ContentLibrary::fromJson(const Json &object)
{
    requireObject(object, "a library");
    ContentLibrary library;
    for (int position = 0; position < int(kListKeys.size()); ++position) {
        const char *key = kListKeys[size_t(position)];
        auto groups = object.find(key);
        // A null counts as absent and leaves the list empty, whereas a group's "items" must be an
        // array.
        if (groups == object.end() || groups->is_null())
            continue;
        if (!groups->is_array())
            throw ContentDecodeError(std::string("\"") + key + "\" is not an array");
        ContentGroupList &target = library.list(position);
        target.reserve(qsizetype(groups->size()));
        for (const Json &element : *groups)
            target.append(ContentGroup::fromJson(element));
    }
    return library;
}

} // namespace tesk
