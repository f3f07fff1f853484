/*
 * Refreshes, clears and reads back a single expiry record kept as JSON text in the preferences.
 * The resolver does the searching, and a refresh serialises whatever it returns, so a result
 * without a date also replaces the previous record.
 */
#include "playlist/loader/playlist_expiry_service.h"

#include "platform/preferences/preferences.h"
#include "playlist/loader/playlist_expiry_resolver.h"

namespace tesk {

PlaylistExpiryService::PlaylistExpiryService(QObject *parent) : QObject(parent) {}

PlaylistExpiryService &PlaylistExpiryService::instance()
{
    // Allocated once on first use and never deleted, so no destructor runs for it at program exit.
    static auto *service = new PlaylistExpiryService(nullptr);
    return *service;
}

QCoro::Task<> PlaylistExpiryService::init()
{
    m_initialized = true;
    co_return;
}

QCoro::Task<> PlaylistExpiryService::refreshForPlaylist(PlaylistSource playlist, std::optional<QString> m3uContent,
                                                        std::optional<QString> m3uUrl)
{
    try {
        const PlaylistExpiryInfo info = co_await PlaylistExpiryResolver::resolve(
                std::move(playlist), std::move(m3uContent), std::move(m3uUrl));
        emit changed();
        Preferences::instance().setString(preferenceKey(), QString::fromStdString(info.toJson().dump()));
    } catch (...) {
        // The earlier record stays.
    }
}

QCoro::Task<> PlaylistExpiryService::clear()
{
    emit changed();
    Preferences::instance().remove(preferenceKey());
    co_return;
}

std::optional<PlaylistExpiryInfo> PlaylistExpiryService::stored()
{
    const auto text = Preferences::instance().getString(preferenceKey());
    if (!text)
        return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value instead of throwing, and
    // reads as no record.
    const Json parsed = Json::parse(text->toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return PlaylistExpiryInfo::fromJson(parsed);
}

} // namespace tesk
