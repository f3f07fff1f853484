/*
 * Pins the stored JSON form of library content, from single items through groups up to the whole
 * library, and the flat `MediaItem` view made from an item. Most checks decode a text, write it
 * back and compare the bytes, so key order and the choice between leaving a key out and writing it
 * empty are part of the contract. Reading is strict about wrong types and throws
 * `ContentDecodeError`, while some absent values fall back to a default.
 */
#include "content/models/content_library.h"
#include "content/models/media_item.h"
#include "content/models/playable_source.h"

#include <gtest/gtest.h>

using namespace tesk;

namespace {

Json parse(const char *text)
{
    return Json::parse(text);
}

// Without an indent argument the dump is compact, so expected texts must have no blanks between
// tokens.
std::string dumped(const Json &value)
{
    return value.dump();
}

} // namespace

TEST(ContentItem, StoredFormsRoundTripWithTheirKeyOrder)
{
    // Each text is already in the written key order, so decoding and writing it again
    // must give the same text back.
    const char *forms[] = {
        R"({"t":"channel","id":"c1","title":"Uno"})",
        R"({"t":"channel","id":"c1","title":"Uno","genre":"News","img":"http://i/1.png","bd":"http://i/b.png","desc":"D","attrs":{"url":"http://s/1","tvg-id":"uno.es","a":""},"sub":"101"})",
        R"({"t":"movie","id":"m1","title":"Film"})",
        R"({"t":"movie","id":"m1","title":"Film","genre":"Drama","attrs":{"stream-url":"http://s/m1"},"year":"1999","rating":"7.5","dur":"01:52:00","stu":"Studio","dir":["A"],"act":["B","C"]})",
        R"({"t":"series","id":"s1","title":"Show","year":"2020","act":["X"],"sub":"3 temporadas"})",
        R"({"t":"radio","id":"r1","title":"Radio","station":"FM 90.1"})",
        R"({"t":"game","id":"g1","title":"Game","desc":"","sub":"Arcade"})",
    };
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        // The `t` tag picks the concrete item, and `toJson` must write the same tag back. Empty
        // values that were present, such as the game's `desc` or the attribute `a`, have to
        // survive the trip too.
        const ContentItemPtr item = decodeContentItem(parse(form));
        EXPECT_EQ(dumped(item->toJson()), form);
    }
}

TEST(ContentItem, WritesOnlyPresentAndNonEmptyValues)
{
    ChannelItem channel;
    channel.id = QStringLiteral("c");
    channel.title = QStringLiteral("C");
    EXPECT_EQ(dumped(channel.toJson()), R"({"t":"channel","id":"c","title":"C"})");

    SeriesItem series;
    series.id = QStringLiteral("s");
    series.title = QStringLiteral("S");
    series.genre = QString(); // present though empty: written
    EXPECT_EQ(dumped(series.toJson()), R"({"t":"series","id":"s","title":"S","genre":""})");

    // Calls the series reader directly, so the tag plays no part in choosing the type here.
    auto read = SeriesItem::fromJson(series.toJson());
    EXPECT_TRUE(read->dir.isEmpty());
    EXPECT_TRUE(read->act.isEmpty());
    // This also proves the genre came back as a value: an empty optional would not compare equal
    // to an empty string.
    EXPECT_EQ(read->genre, QString());
    EXPECT_FALSE(read->year.has_value());
    EXPECT_FALSE(read->img.has_value());
    EXPECT_TRUE(read->sub.isEmpty());
    EXPECT_TRUE(read->attributes().isEmpty());
}

TEST(ContentItem, ReadsFieldsAndKeepsAttributeOrder)
{
    // A null `year` reads as absent. List elements are looser than single fields: the numbers and
    // the boolean in `dir` turn into text, whereas a numeric `year` makes the whole item fail.
    const auto movie = MovieItem::fromJson(parse(
        R"({"id":"m","title":"T","year":null,"attrs":{"z":"1","url":" http://s/a ","a":"2"},"dir":[1,"Ana",2.5,true]})"));
    EXPECT_FALSE(movie->year.has_value());
    EXPECT_EQ(movie->dir, (QStringList{QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("2.5"),
                                       QStringLiteral("true")}));
    EXPECT_EQ(movie->attributes().keys(),
              (std::vector<QString>{QStringLiteral("z"), QStringLiteral("url"), QStringLiteral("a")}));
    // The blanks around the stored address are trimmed when it is resolved, not when it is read
    // into the attributes.
    EXPECT_EQ(PlayableSource::resolveUrl(movie->attributes()), QStringLiteral("http://s/a"));
}

TEST(ContentItem, TheTagChoosesTheKindExactly)
{
    struct Case {
        const char *form;
        ContentKind kind;
    };
    // A missing, null or unknown tag falls back to channel, and matching is case-sensitive, so
    // "Movie" is a channel as well. A tag that is neither null nor text is an error instead, as
    // the strict test shows with `"t":3`.
    const Case cases[] = {
        {R"({"id":"a","title":"A"})", ContentKind::channel},
        {R"({"t":null,"id":"a","title":"A"})", ContentKind::channel},
        {R"({"t":"Movie","id":"a","title":"A"})", ContentKind::channel},
        {R"({"t":"podcast","id":"a","title":"A"})", ContentKind::channel},
        {R"({"t":"channel","id":"a","title":"A"})", ContentKind::channel},
        {R"({"t":"movie","id":"a","title":"A"})", ContentKind::movie},
        {R"({"t":"series","id":"a","title":"A"})", ContentKind::series},
        {R"({"t":"radio","id":"a","title":"A"})", ContentKind::radio},
        {R"({"t":"game","id":"a","title":"A"})", ContentKind::game},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(decodeContentItem(parse(c.form))->kind(), c.kind);
    }
}

TEST(ContentItem, StrictReadsFailTheWholeItem)
{
    // Each form breaks a single rule. Those without a tag are read as channels, so `genre`,
    // `attrs` and `sub` are checked through that kind.
    const char *broken[] = {
        R"({"title":"A"})",                                 // id missing
        R"({"id":7,"title":"A"})",                          // id not text
        R"({"id":"a","title":null})",                       // title null
        R"({"t":"movie","id":"a","title":"A","year":1999})", // year must be text
        R"({"t":"movie","id":"a","title":"A","dir":"Ana"})", // dir must be a list
        R"({"id":"a","title":"A","genre":5})",
        R"({"id":"a","title":"A","attrs":{"url":1}})",
        R"({"id":"a","title":"A","attrs":["url"]})",
        R"({"id":"a","title":"A","sub":3})",
        R"({"t":"radio","id":"a","title":"A","station":false})",
        R"({"t":3,"id":"a","title":"A"})",
        R"(["not","an","object"])",
    };
    for (const char *form : broken) {
        SCOPED_TRACE(form);
        EXPECT_THROW(decodeContentItem(parse(form)), ContentDecodeError);
    }
}

TEST(ContentGroup, ReadsAndWritesGroups)
{
    const char *form = R"({"id":"g","title":"Cine","sub":"2","items":[{"t":"movie","id":"m","title":"M"},{"t":"channel","id":"c","title":"C"}]})";
    const ContentGroup group = ContentGroup::fromJson(parse(form));
    // A fatal assertion, because the next line indexes into the list.
    ASSERT_EQ(group.items.size(), 2);
    EXPECT_EQ(group.items[0]->kind(), ContentKind::movie);
    EXPECT_EQ(dumped(group.toJson()), form);

    // A missing `sub` reads as empty and is left out again on writing, while `items` is written
    // even when it holds nothing.
    const ContentGroup empty = ContentGroup::fromJson(parse(R"({"id":"g","title":"T","items":[]})"));
    EXPECT_TRUE(empty.items.isEmpty());
    EXPECT_TRUE(empty.sub.isEmpty());
    EXPECT_EQ(dumped(empty.toJson()), R"({"id":"g","title":"T","items":[]})");

    // Unlike the lists of a library, `items` is required: leaving it out or setting it to null
    // fails the group.
    const char *broken[] = {
        R"({"id":"g","title":"T"})",                 // items missing
        R"({"id":"g","title":"T","items":null})",
        R"({"id":"g","title":"T","items":[1]})",     // element not an object
        R"({"id":"g","items":[]})",
        R"({"id":"g","title":"T","items":[{"id":"x"}]})", // a bad item fails the group
    };
    for (const char *bad : broken) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ContentGroup::fromJson(parse(bad)), ContentDecodeError);
    }
}

TEST(ContentLibrary, MissingListsAreEmptyAndAllFiveAreWritten)
{
    // Absent and null lists both become empty, and unknown keys are ignored. Writing then yields
    // all five lists in a fixed order, whatever order or subset was read, and `extra` is gone.
    const ContentLibrary library = ContentLibrary::fromJson(
        parse(R"({"mo":[{"id":"g","title":"T","items":[]}],"ra":null,"extra":{"ignored":true}})"));
    EXPECT_EQ(library.mo.size(), 1);
    EXPECT_TRUE(library.ch.isEmpty());
    EXPECT_TRUE(library.se.isEmpty());
    EXPECT_TRUE(library.ra.isEmpty());
    EXPECT_TRUE(library.ga.isEmpty());
    EXPECT_EQ(dumped(library.toJson()), R"({"ch":[],"mo":[{"id":"g","title":"T","items":[]}],"se":[],"ra":[],"ga":[]})");
    EXPECT_EQ(dumped(ContentLibrary{}.toJson()), R"({"ch":[],"mo":[],"se":[],"ra":[],"ga":[]})");

    // Only null or absence is forgiven: a list that is present must be an array, its elements must
    // be objects, and the root must be an object.
    EXPECT_THROW(ContentLibrary::fromJson(parse(R"({"ch":{}})")), ContentDecodeError);
    EXPECT_THROW(ContentLibrary::fromJson(parse(R"({"ga":["g"]})")), ContentDecodeError);
    EXPECT_THROW(ContentLibrary::fromJson(parse(R"([])")), ContentDecodeError);
}

TEST(MediaItem, FlatViewOfEachKind)
{
    auto attrs = std::make_shared<ContentAttributes>();
    attrs->insert(QStringLiteral("tvg-id"), QStringLiteral("x"));

    ChannelItem channel;
    channel.sub = QStringLiteral("101");
    channel.attrs = attrs;
    SeriesItem series;
    series.sub = QStringLiteral("S1");
    series.genre = QStringLiteral("Drama");
    RadioItem radio;
    radio.station = QStringLiteral("FM");
    MovieItem movie;
    GameItem game;
    game.sub = QStringLiteral("not shown");

    // Holds plain pointers to the local items above, so one table can cover all five kinds through
    // the base class.
    struct Case {
        const ContentItem *item;
        const char *subtitle;
        const char *group;
    };
    // The subtitle comes from `sub` for channels and series and from `station` for radio; movies
    // and games get none, even though the game has a `sub`. The group is the item's own genre when
    // set, as with "Drama", otherwise the fallback passed in.
    const Case cases[] = {
        {&channel, "101", "Fallback"}, {&series, "S1", "Drama"}, {&radio, "FM", "Fallback"},
        {&movie, "", "Fallback"},      {&game, "", "Fallback"},
    };
    for (const Case &c : cases) {
        const MediaItem media = MediaItem::fromContentItem(*c.item, QStringLiteral("Fallback"));
        EXPECT_EQ(media.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(media.group, QString::fromUtf8(c.group));
    }
    // Compares the pointers, not the contents, so a deep copy with equal entries would fail.
    EXPECT_EQ(MediaItem::fromContentItem(channel, {}).attrs.get(), attrs.get()) << "attributes are shared";
}
