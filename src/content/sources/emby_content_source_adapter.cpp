/*
 * Hands signIn the profile's trimmed address, user name and password, so missing fields never stop
 * the attempt here.
 */
#include "content/sources/emby_content_source_adapter.h"

namespace tesk {

QCoro::Task<std::optional<QString>> EmbyContentSourceAdapter::authenticate(ContentSourceProfile profile) const
{
    return signIn(profile.serverUrl.value_or(QString()).trimmed(), profile.username.value_or(QString()).trimmed(),
                  profile.password.value_or(QString()).trimmed());
}

} // namespace tesk
