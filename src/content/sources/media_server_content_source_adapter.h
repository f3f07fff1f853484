#pragma once

#include "content/models/content_item.h"
#include "content/sources/content_source_adapter.h"
#include "platform/json/json.h"

#include <QMap>

#include <optional>

namespace tesk {

// Emby and Jellyfin servers speak the same interface: one load signs in when no
// access token is stored, lists the live TV channels, films and series (at most 500
// of each) and returns a library with at most one group per kind. The items only list
// the server's content: no stream address, no image. A token obtained by signing in
// serves this load only and is never stored, logged or shown.
//
// The subclasses give the label and the sign-in. No state; loads may overlap.
class MediaServerContentSourceAdapter : public ContentSourceAdapter {
public:
    QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) override;
    // The access token, or none.
    virtual QCoro::Task<std::optional<QString>> authenticate(ContentSourceProfile profile) const = 0;

    // "Emby", "Jellyfin": used in ids, titles and messages.
    virtual QString label() const = 0;

    // The "X-Emby-Authorization" header, with "Token" only when `token` is not empty.
    static QMap<QString, QString> authorizationHeader(const QString &token = QString());

    enum class ListingKind { channel, movie, series };
    // The items of one listing answer (its "Items" array; none when that is missing or
    // not an array). Throws SourceFormatError for a genre that is not text.
    static ContentItemList listingItems(const Json &answer, ListingKind kind, const QString &label);

protected:
    // POSTs the sign-in of `username` with `password` to `server` (trimmed, used as
    // it is); the answer's "AccessToken" in its text form, or none.
    static QCoro::Task<std::optional<QString>> signIn(QString server, QString username, QString password);
};

} // namespace tesk
