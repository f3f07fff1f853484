/*
 * Finds a subscription's end date by trying sources in turn, from the panel's own account answer
 * down to dates written in addresses and list text. A step runs only while no date has been found,
 * so the first date wins and the source field names the step that gave it. The account status
 * travels separately and can be present in a result that has no date.
 */
#include "playlist/loader/playlist_expiry_resolver.h"

#include "content/sources/m3u_expiry_extractor.h"
#include "content/sources/xtream_url_builder.h"
#include "content/sources/xtream_user_info_client.h"
#include "platform/async/clock.h"

namespace tesk {

QCoro::Task<PlaylistExpiryInfo> PlaylistExpiryResolver::resolve(PlaylistSource playlist,
                                                                std::optional<QString> m3uContent,
                                                                std::optional<QString> m3uUrl)
{
    // Filled before the first request, so a result without a date still says which playlist was
    // checked and when.
    PlaylistExpiryInfo info;
    info.checkedAt = Clock::instance().now().toLocalTime();
    info.playlistId = playlist.id;
    info.playlistName = playlist.name;

    const QString server = playlist.source.trimmed();
    const QString user = playlist.xtreamUsername.value_or(QString()).trimmed();
    const QString password = playlist.xtreamPassword.value_or(QString()).trimmed();
    if (playlist.type == PlaylistType::xtream && !server.isEmpty() && !user.isEmpty() && !password.isEmpty()) {
        const auto account = co_await XtreamUserInfoClient::fetch(server, user, password);
        if (account) {
            // Kept even when the account carries no date; a later step can then supply the date
            // beside this status.
            info.accountStatus = account->status;
            if (account->expiresAt) {
                info.expiresAt = account->expiresAt;
                info.source = PlaylistExpirySource::xtreamApi;
            }
        }
    }

    // The caller's address takes precedence over the playlist's own. An Xtream playlist passed
    // without one has no address here and skips to the header and export steps.
    std::optional<QString> address = m3uUrl;
    if (!address && playlist.type == PlaylistType::m3u)
        address = playlist.source.trimmed();
    const bool hasAddress = address && !address->isEmpty();

    if (!info.expiresAt && hasAddress) {
        if (const auto panel = M3uExpiryExtractor::xtreamCredentialsFromUrl(*address)) {
            const auto account = co_await XtreamUserInfoClient::fetch(panel->origin, panel->username, panel->password);
            if (account) {
                if (account->expiresAt) {
                    info.expiresAt = account->expiresAt;
                    info.source = PlaylistExpirySource::xtreamApi;
                }
                // A status from the playlist's own account stands; this one only fills a gap.
                if (!info.accountStatus)
                    info.accountStatus = account->status;
            }
        }
    }
    // The extractor gets the address alone, and below the content alone, so the recorded source is
    // certain.
    if (!info.expiresAt && hasAddress) {
        if (const auto date = M3uExpiryExtractor::extract(address, std::nullopt)) {
            info.expiresAt = date;
            info.source = PlaylistExpirySource::m3uUrl;
        }
    }
    if (!info.expiresAt && m3uContent && !m3uContent->trimmed().isEmpty()) {
        if (const auto date = M3uExpiryExtractor::extract(std::nullopt, m3uContent)) {
            info.expiresAt = date;
            info.source = PlaylistExpirySource::m3uHeader;
        }
    }
    if (!info.expiresAt && playlist.type == PlaylistType::xtream && !server.isEmpty()) {
        const QString exportUrl = XtreamUrlBuilder::buildM3uUrl(
                playlist.source, playlist.xtreamUsername.value_or(QString()), playlist.xtreamPassword.value_or(QString()));
        if (const auto date = M3uExpiryExtractor::extract(exportUrl, std::nullopt)) {
            info.expiresAt = date;
            info.source = PlaylistExpirySource::m3uUrl;
        }
    }
    co_return info;
}

} // namespace tesk
