/*
 * Watches the active M3U playlist for changes on the server by probing it on a timer and comparing
 * the answer with a stored one. start() arms the timer, probeInBackground() compares and sets the
 * changed flag, and syncBaselineFromHead() accepts the server's present state and clears the flag.
 * The baseline lives in the preferences, one record per playlist id, with the cache's probe as a
 * fall-back. A background probe does not write the baseline, so a change stays reported until the
 * baseline is renewed or the server matches it again.
 */
#include "playlist/loader/playlist_change_probes.h"

#include "playlist/cache/playlist_cache_meta.h"
#include "content/network/http_fetcher.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"
#include "playlist/loader/multi_list_combiner.h"
#include "playlist/loader/playlist_m3u_address.h"

namespace tesk {

bool PlaylistChangeProbes::isSuccessStatus(const HttpProbeResult &probe)
{
    return probe.statusCode >= 200 && probe.statusCode <= 299;
}

void PlaylistChangeProbes::start()
{
    // The timer doubles as the mark that probing was set up, so a second call does not add another
    // series of probes.
    if (m_timer)
        return;
    auto probe = [this] {
        if (!m_context.isDisposed())
            detach(probeInBackground(), "playlist loader: change probe");
    };
    QObject *owner = &m_context.owner();
    // One early probe runs ahead of the repeating timer, whose first tick comes only after a whole
    // interval.
    ClockTimer::singleShot(kFirstProbeMs, owner, probe);
    m_timer = Clock::instance().createTimer(owner);
    m_timer->setSingleShot(false);
    QObject::connect(m_timer, &ClockTimer::timeout, owner, probe);
    m_timer->start(kProbeIntervalMs);
}

void PlaylistChangeProbes::stop()
{
    if (m_timer)
        m_timer->stop();
}

std::optional<bool> PlaylistChangeProbes::probeUnchanged(const HttpProbeResult &fresh, const HttpProbeResult &stored)
{
    auto present = [](const std::optional<QString> &text) { return text && !text->isEmpty(); };
    // The first field present on both sides decides alone. Equal ETags mean unchanged even if the
    // lengths are 500 and 700; with an ETag on one side only, those lengths mean changed. A length
    // of zero counts as absent.
    if (present(fresh.etag) && present(stored.etag))
        return *fresh.etag == *stored.etag;
    if (fresh.contentLength && stored.contentLength && *fresh.contentLength > 0 && *stored.contentLength > 0)
        return *fresh.contentLength == *stored.contentLength;
    if (present(fresh.lastModified) && present(stored.lastModified))
        return *fresh.lastModified == *stored.lastModified;
    return std::nullopt;
}

QCoro::Task<> PlaylistChangeProbes::probeInBackground()
{
    try {
        const bool combining = co_await MultiListCombiner::isEnabled();
        // A combined text has no single address to probe, and a running load is about to replace
        // what would be compared. Disposal is checked again after later waits, as the loader may
        // be gone by then.
        if (m_context.status().state() == PlaylistLoadState::loading || combining || m_context.isDisposed())
            co_return;
        const auto playlist = co_await m_context.sources().getActivePlaylist();
        if (!playlist || playlist->type != PlaylistType::m3u || m_context.isDisposed())
            co_return;
        const auto address = PlaylistM3uAddress::of(*playlist);
        if (!address)
            co_return;
        const auto fresh = co_await HttpFetcher::probe(*address);
        if (!fresh || !isSuccessStatus(*fresh) || m_context.isDisposed())
            co_return;
        std::optional<HttpProbeResult> stored;
        if (const auto baseline = readBaseline(playlist->id))
            stored = baseline->probe;
        if (!stored) {
            const auto meta = co_await m_context.cache().getMeta(playlist->id);
            if (meta)
                stored = meta->remoteProbe;
        }
        if (!stored || m_context.isDisposed())
            co_return;
        const auto unchanged = probeUnchanged(*fresh, *stored);
        // With no field to compare, the flag keeps its last value instead of being guessed.
        if (unchanged)
            setChangeDetected(!*unchanged);
    } catch (...) {
    }
}

void PlaylistChangeProbes::setChangeDetected(bool value)
{
    // Listeners are notified only when the status reports that the call had an effect, so repeated
    // probes with the same outcome stay quiet.
    if (m_context.status().setPlaylistChanged(value))
        m_context.notify();
}

std::optional<PlaylistChangeProbes::Baseline> PlaylistChangeProbes::readBaseline(const QString &playlistId)
{
    const auto text = Preferences::instance().getString(PlaylistCache::baselineKeyPrefix() + playlistId);
    if (!text)
        return std::nullopt;
    // Parsing without exceptions turns a damaged record into a discarded value, which counts as no
    // baseline.
    const Json object = Json::parse(text->toStdString(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    const auto probe = HttpProbeResult::fromJson(object);
    if (!probe)
        return std::nullopt;
    Baseline baseline{std::nullopt, *probe};
    // The time is optional and its absence does not invalidate the probe. A fractional number is
    // cut to whole milliseconds, so 1500.9 becomes 1500.
    if (const auto at = object.find("at"); at != object.end() && at->is_number())
        baseline.at = QDateTime::fromMSecsSinceEpoch(at->is_number_integer() ? at->get<qint64>()
                                                                             : qint64(at->get<double>()))
                              .toLocalTime();
    return baseline;
}

void PlaylistChangeProbes::storeBaseline(const QString &playlistId, const HttpProbeResult &probe)
{
    Json object = probe.toJson();
    // The time sits beside the probe's own fields in one flat object, which readBaseline() passes
    // whole to HttpProbeResult::fromJson().
    object["at"] = Clock::instance().nowMs();
    Preferences::instance().setString(PlaylistCache::baselineKeyPrefix() + playlistId,
                                      QString::fromStdString(object.dump()));
}

QCoro::Task<> PlaylistChangeProbes::syncBaselineFromHead()
{
    try {
        const auto playlist = co_await m_context.sources().getActivePlaylist();
        if (!playlist)
            co_return;
        const auto address = PlaylistM3uAddress::of(*playlist);
        if (!address)
            co_return;
        const auto probe = co_await HttpFetcher::probe(*address);
        // An error answer must not become the baseline, or the next good answer would be compared
        // with its headers.
        if (!probe || !isSuccessStatus(*probe) || m_context.isDisposed())
            co_return;
        // The baseline is stored before the flag is cleared, so a listener notified by the change
        // already finds the new one.
        storeBaseline(playlist->id, *probe);
        setChangeDetected(false);
    } catch (...) {
    }
}

} // namespace tesk
