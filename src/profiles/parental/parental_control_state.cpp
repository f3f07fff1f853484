/*
 * Turns the parental state into JSON and back in two separate halves, and decides whether an
 * unlocked session still counts. The global half carries the PIN switch and the session end, the
 * block half the three lists of one profile. The readers fill the state passed in directly and
 * report a member of the wrong type by returning false.
 */
#include "profiles/parental/parental_control_state.h"

namespace tesk {

namespace {

// Clears the list first, so a missing or null member succeeds as empty. On false the list may hold
// the items before the first non-string.
bool readList(const Json &object, const char *key, QStringList &out)
{
    out.clear();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return true;
    if (!it->is_array())
        return false;
    for (const Json &item : *it) {
        if (!item.is_string())
            return false;
        out.append(json::qstr(item.get<std::string>()));
    }
    return true;
}

} // namespace

// With 1800 seconds left the session counts, with 1801 it does not, and at the end itself it is
// over.
bool ParentalControlState::isSessionUnlocked(const QDateTime &now) const
{
    return sessionUnlockedUntil.isValid() && now < sessionUnlockedUntil
           && now.secsTo(sessionUnlockedUntil) <= kMaxSessionSeconds;
}

QString ParentalControlState::formatLocal(const QDateTime &time)
{
    // Local wall time without a zone, as older installations stored it.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json ParentalControlState::globalJson() const
{
    Json object = Json::object();
    object["pinEnabled"] = pinEnabled;
    if (sessionUnlockedUntil.isValid())
        object["sessionUnlockedUntil"] = json::str(formatLocal(sessionUnlockedUntil));
    else
        object["sessionUnlockedUntil"] = nullptr;
    return object;
}

Json ParentalControlState::blocksJson() const
{
    Json object = Json::object();
    object["blockedPlaylistIds"] = json::stringArray(blockedPlaylistIds);
    object["enabledFilterIds"] = json::stringArray(enabledFilterIds);
    object["customKeywords"] = json::stringArray(customKeywords);
    return object;
}

bool ParentalControlState::readGlobal(const Json &object, ParentalControlState &state)
{
    if (!object.is_object())
        return false;
    state.pinEnabled = false;
    state.sessionUnlockedUntil = QDateTime();
    if (const auto it = object.find("pinEnabled"); it != object.end() && !it->is_null()) {
        if (!it->is_boolean())
            return false;
        state.pinEnabled = it->get<bool>();
    }
    if (const auto it = object.find("sessionUnlockedUntil"); it != object.end() && !it->is_null()) {
        // Only a non-string fails here. Text that does not parse gives an invalid time, which
        // reads as no session.
        if (!it->is_string())
            return false;
        // Text without a zone is local time; one with a zone is that instant.
        state.sessionUnlockedUntil = QDateTime::fromString(json::qstr(it->get<std::string>()), Qt::ISODateWithMs);
    }
    return true;
}

// Stops at the first list that fails, leaving later ones untouched, so after false the state is
// half read.
bool ParentalControlState::readBlocks(const Json &object, ParentalControlState &state)
{
    return object.is_object() && readList(object, "blockedPlaylistIds", state.blockedPlaylistIds)
           && readList(object, "enabledFilterIds", state.enabledFilterIds)
           && readList(object, "customKeywords", state.customKeywords);
}

} // namespace tesk
