#pragma once

#include "platform/json/json.h"
#include "platform/containers/ordered_map.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tesk {

// A stored library record that does not have the expected shape. The whole decode
// fails; no partial record is returned.
class ContentDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Free attributes of an item, in the order the source gave them. Shared between an
// item and its flat views, never changed after the item is built.
using ContentAttributes = OrderedMap<QString, QString>;
using ContentAttributesPtr = std::shared_ptr<const ContentAttributes>;

// The one empty attribute map every item without attributes points at.
const ContentAttributesPtr &emptyContentAttributes();

enum class ContentKind { channel, movie, series, radio, game };

// "channel", "movie", "series", "radio" or "game": the "t" tag of the stored form.
QString contentKindTag(ContentKind kind);

// One item of a source's catalogue. Built once (fields set, then handed out as a
// ContentItemPtr, which is const) and replaced, never changed in place. Records have
// no equality of their own.
class ContentItem {
public:
    virtual ~ContentItem() = default;

    virtual ContentKind kind() const = 0;
    // The stored form, tagged with the kind; absent and empty values are left out.
    virtual Json toJson() const = 0;

    QString id;    // identity within the source
    QString title; // display title
    std::optional<QString> genre;
    std::optional<QString> img;  // poster or logo address
    std::optional<QString> bd;   // backdrop address
    std::optional<QString> desc; // description
    ContentAttributesPtr attrs = emptyContentAttributes(); // never null

    // The attribute map (never null, even if someone stored a null pointer).
    const ContentAttributes &attributes() const { return attrs ? *attrs : *emptyContentAttributes(); }

protected:
    ContentItem() = default;
    ContentItem(const ContentItem &) = default;
    ContentItem &operator=(const ContentItem &) = default;

    // Writes "t", "id", "title" and the optional base keys in their fixed order.
    Json baseJson() const;
    // Reads the base fields; throws ContentDecodeError.
    void readBase(const Json &object);
};

using ContentItemPtr = std::shared_ptr<const ContentItem>;
using ContentItemList = QList<ContentItemPtr>;

// The film details movies and series share.
struct FilmDetails {
    std::optional<QString> year;   // the source's text, unparsed
    std::optional<QString> rating; // the source's text, unparsed
    std::optional<QString> dur;    // duration text
    std::optional<QString> stu;    // studio
    QStringList dir;               // directors
    QStringList act;               // actors

protected:
    void writeFilm(Json &object) const;
    void readFilm(const Json &object);
};

class ChannelItem final : public ContentItem {
public:
    ContentKind kind() const override { return ContentKind::channel; }
    Json toJson() const override;
    // Reads a stored object; "t" is not looked at. Throws ContentDecodeError.
    static std::shared_ptr<ChannelItem> fromJson(const Json &object);

    QString sub; // secondary line, e.g. the channel number
};

class MovieItem final : public ContentItem, public FilmDetails {
public:
    ContentKind kind() const override { return ContentKind::movie; }
    Json toJson() const override;
    static std::shared_ptr<MovieItem> fromJson(const Json &object);
};

class SeriesItem final : public ContentItem, public FilmDetails {
public:
    ContentKind kind() const override { return ContentKind::series; }
    Json toJson() const override;
    static std::shared_ptr<SeriesItem> fromJson(const Json &object);

    QString sub;
};

class RadioItem final : public ContentItem {
public:
    ContentKind kind() const override { return ContentKind::radio; }
    Json toJson() const override;
    static std::shared_ptr<RadioItem> fromJson(const Json &object);

    QString station;
};

class GameItem final : public ContentItem {
public:
    ContentKind kind() const override { return ContentKind::game; }
    Json toJson() const override;
    static std::shared_ptr<GameItem> fromJson(const Json &object);

    QString sub;
};

// Reads the kind from "t" (absent or null: channel; an unknown tag, compared exactly,
// also gives a channel) and decodes the object as that kind. Throws ContentDecodeError.
ContentItemPtr decodeContentItem(const Json &object);

namespace contentjson {

// Strict readers shared by the record decoders; each throws ContentDecodeError.
QString requiredString(const Json &object, const char *key);
// Absent or null: nullopt; any other non-string: failure.
std::optional<QString> optionalString(const Json &object, const char *key);
// Absent or null: empty text.
QString stringOrEmpty(const Json &object, const char *key);
void requireObject(const Json &value, const char *what);

} // namespace contentjson

} // namespace tesk
