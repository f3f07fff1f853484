#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/playable_source.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace tesk {

// The keys under which watch history, resume positions and remembered track choices
// are stored. Every screen and the player build them with these functions, so a
// title played from anywhere finds the same record; the format must not change.

// Lower-cased (Unicode, locale-independent), trimmed, every run of white space
// (Unicode spaces included) turned into one blank.
QString normalizeTitle(const QString &title);

// "radio_", "live_" or "movie_" + normalised title; "series_" + title + "_s<S>e<E>"
// for an episode with both numbers; "series_" + title when only one number is known.
// Without a title (and not a numbered episode) the address stands in, with its
// query emptied and its credentials (user info, Xtream Codes user and password
// segments) masked.
QString entryIdForSource(const PlayableSource &source);

// An id as this version builds it from one stored by an earlier version, whose
// address-based ids could hold credentials; other ids are returned unchanged.
QString credentialFreeEntryId(const QString &entryId);

// The id of the source PlayableSource::fromM3UEntry builds from `entry`.
QString entryIdForM3UEntry(const M3UEntry &entry);

// The address with its credentials taken out and nothing else: user info, the Xtream
// Codes user and password path segments (masked), and the "username", "password" and
// "token" query parameters; every other parameter stays, in its order and as written.
// A query left empty goes with its "?". An address without credentials comes back
// byte for byte, so ids stored from it keep matching. Stored and synced addresses go
// through it.
QString addressWithoutCredentials(const QString &address);

// The id under which the user's lists (own list and favourites, history, favourite
// entries) keep what this address or id names: an address without its credentials
// (addressWithoutCredentials), any other id as it is. Every writer and reader of those
// lists goes through it: they are stored and synced.
QString userListId(const QString &addressOrId);

// The list id earlier versions wrote for an address: without credentials and with its
// whole query emptied ("…/play.php?"), which merged channels differing only by their
// query. Only used to recognise such ids.
QString queryLessListId(const QString &addressOrId);

// Tells which of many stream addresses the user's lists name without working out the
// list id of every address: only an address whose last path segment is that of a
// listed address is turned into its list id. Ids that are no address match as they are.
class UserListAddressIndex {
public:
    explicit UserListAddressIndex(const QStringList &listIds);
    // The listed id naming `address`, or an empty text.
    QString idOf(const QString &address) const;
    QString idOf(const EntryAddress &address) const;
    bool contains(const QString &address) const { return !idOf(address).isEmpty(); }
    bool contains(const EntryAddress &address) const { return !idOf(address).isEmpty(); }

private:
    QSet<QString> m_ids;
    QSet<QString> m_lastSegments;
};

} // namespace tesk
