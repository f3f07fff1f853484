#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace tesk {

// Parental control of the active profile. Immutable value. `pinEnabled` and the
// session are shared by all profiles ("global half"); the rest is the profile's own
// ("block half").
struct ParentalControlState {
    bool pinEnabled = false;
    QStringList blockedPlaylistIds; // ordered set, in blocking order
    QStringList enabledFilterIds;   // ordered set, in switching-on order
    QStringList customKeywords;     // upper case, at most 10
    QDateTime sessionUnlockedUntil; // local time; invalid when there is no session

    // The longest session the service opens. An end further ahead than this was not
    // set by the service (an edited preference file): the session counts as over.
    static constexpr qint64 kMaxSessionSeconds = 30 * 60;

    // True strictly before the session's end, when that end is at most
    // kMaxSessionSeconds ahead.
    bool isSessionUnlocked(const QDateTime &now) const;

    // {"pinEnabled", "sessionUnlockedUntil": local "yyyy-MM-ddTHH:mm:ss.zzz" or null}.
    Json globalJson() const;
    // {"blockedPlaylistIds", "enabledFilterIds", "customKeywords"}.
    Json blocksJson() const;

    // Lenient readers: missing or null members take their default; a member of the
    // wrong type fails the whole read (nullopt).
    static bool readGlobal(const Json &object, ParentalControlState &state);
    static bool readBlocks(const Json &object, ParentalControlState &state);

    static QString formatLocal(const QDateTime &time);
};

} // namespace tesk
