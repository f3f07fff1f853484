/*
 * Passes the profile's trimmed address and credentials to signIn, unless the password is absent.
 */
#include "content/sources/jellyfin_content_source_adapter.h"

namespace tesk {

QCoro::Task<std::optional<QString>> JellyfinContentSourceAdapter::authenticate(ContentSourceProfile profile) const
{
    // The lambda coroutine captures nothing, so its task can outlive the temporary closure.
    if (!profile.password)
        return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    return signIn(profile.serverUrl.value_or(QString()).trimmed(), profile.username.value_or(QString()).trimmed(),
                  profile.password->trimmed());
}

} // namespace tesk
