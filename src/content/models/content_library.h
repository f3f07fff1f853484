#pragma once

#include "content/models/content_item.h"

#include <QList>
#include <QString>

#include <array>

namespace tesk {

// A named provider group and its items in source order.
struct ContentGroup {
    QString id;    // group identity within its source
    QString title; // as the provider gives it
    QString sub;   // secondary line; empty when none
    ContentItemList items;

    // "id", "title", "sub" (only when not empty), "items".
    Json toJson() const;
    // Requires "id", "title" and an "items" array of item objects. Throws ContentDecodeError.
    static ContentGroup fromJson(const Json &object);
};

using ContentGroupList = QList<ContentGroup>;

// The catalogue of one source: five lists of groups. An empty library has five empty lists.
struct ContentLibrary {
    ContentGroupList ch; // live channels
    ContentGroupList mo; // movies
    ContentGroupList se; // series
    ContentGroupList ra; // radio
    ContentGroupList ga; // games

    // The five list keys in their stored order.
    static constexpr std::array<const char *, 5> kListKeys{"ch", "mo", "se", "ra", "ga"};
    // The list stored under one of kListKeys (index 0 to 4).
    const ContentGroupList &list(int position) const;
    ContentGroupList &list(int position);

    // Always writes all five keys, in the order of kListKeys.
    Json toJson() const;
    // Each key is an optional array of group objects; unknown keys are ignored.
    // Throws ContentDecodeError.
    static ContentLibrary fromJson(const Json &object);
};

} // namespace tesk
