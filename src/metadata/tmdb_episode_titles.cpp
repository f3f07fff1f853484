/*
 * Serves episode titles and stills out of a per-season map in memory, which ensureSeason has to
 * fill first: the plain lookups neither read the store nor ask TMDB. A season comes from the
 * preference store if a usable copy is there, otherwise from the network, and changed() tells
 * listeners to look again. Three collections under the same series-and-season key record whether a
 * season is loaded, being asked for or known to have nothing. The start-up clean-up works apart
 * from them, on the preference store alone.
 */
#include "metadata/tmdb_episode_titles.h"

#include "metadata/tmdb_client.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "platform/preferences/preferences.h"

#include <QPointer>
#include <QRegularExpression>

namespace tesk {

Json TmdbEpisodeInfo::toJson() const
{
    Json object = Json::object();
    object["n"] = number;
    object["t"] = json::str(title);
    if (stillUrl)
        object["s"] = json::str(*stillUrl);
    return object;
}

// The number must be stored as an integer, so 3 is read and 3.0 is refused. Only the blank test
// trims: the title itself is kept as it was stored.
std::optional<TmdbEpisodeInfo> TmdbEpisodeInfo::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto n = object.find("n");
    const std::optional<QString> title = json::optString(object, "t");
    if (n == object.end() || !n->is_number_integer() || !title || title->trimmed().isEmpty())
        return std::nullopt;
    return TmdbEpisodeInfo{int(n->get<qint64>()), *title, json::optString(object, "s")};
}

TmdbEpisodeTitles::TmdbEpisodeTitles(QObject *parent) : QObject(parent) {}

TmdbEpisodeTitles &TmdbEpisodeTitles::instance()
{
    static auto *titles = new TmdbEpisodeTitles();
    return *titles;
}

// The id is taken by value because the coroutine still needs it after the wait, when the caller's
// string may be gone. Without a configured client it returns at once, so even a stored season is
// not loaded.
QCoro::Task<> TmdbEpisodeTitles::ensureSeason(QString tvId, int season)
{
    if (tvId.isEmpty() || !TmdbClient::isConfigured())
        co_return;
    const QString seasonKey = key(tvId, season);
    // Nothing in this class takes a key out of the loaded or missing sets again, so either result
    // holds for the life of the object; the age limit is applied only when a stored copy is read.
    if (m_seasons.contains(seasonKey) || m_inFlight.contains(seasonKey) || m_missing.contains(seasonKey))
        co_return;
    // Marked before the wait below, so that a second call for the same season made meanwhile
    // returns above and does not send the request twice.
    m_inFlight.insert(seasonKey);

    // The stored copy is read without suspending, so changed() can be emitted before the caller
    // gets its task back.
    if (std::optional<Season> stored = readStored(tvId, season)) {
        m_inFlight.remove(seasonKey);
        m_seasons.insert(seasonKey, *stored);
        emit changed();
        co_return;
    }

    // The object may be destroyed while the request runs; after the wait no member may be touched
    // until this pointer has been checked.
    QPointer<TmdbEpisodeTitles> self(this);
    const MetadataAnswer answer = co_await TmdbClient::tvSeason(season, tvId);
    if (!self)
        co_return;
    // Released before the answer is judged, so that every way out below leaves the season free to
    // be asked for again unless it is loaded or marked missing.
    m_inFlight.remove(seasonKey);
    if (!answer.object) {
        if (!answer.transient)
            m_missing.insert(seasonKey);
        co_return;
    }
    // The pattern covers the whole name: "Episode 3" is dropped, while "Episode 3: The Return" and
    // a bare "Episode" are kept as real titles.
    static const QRegularExpression placeholder(QStringLiteral(R"(^(episodio|episode|épisode|epis[oó]dio)\s*\d+$)"),
                                                QRegularExpression::CaseInsensitiveOption);
    Season episodes;
    const auto list = answer.object->find("episodes");
    if (list != answer.object->end() && list->is_array()) {
        for (const Json &episode : *list) {
            if (!episode.is_object())
                continue;
            const auto number = episode.find("episode_number");
            if (number == episode.end() || !number->is_number_integer())
                continue;
            const QString name = json::optString(episode, "name").value_or(QString()).trimmed();
            if (name.isEmpty() || placeholder.match(name).hasMatch())
                continue;
            const std::optional<QString> stillPath = json::optString(episode, "still_path");
            const int n = int(number->get<qint64>());
            // Keyed by episode number, so if a number comes twice the later entry replaces the
            // earlier. An absent or empty still path gives no address, and the title is kept all
            // the same.
            episodes.insert(n, {n, name, stillPath && !stillPath->isEmpty()
                                                  ? std::optional<QString>(TmdbImageUrlBuilder::still(stillPath))
                                                  : std::nullopt});
        }
    }
    if (episodes.isEmpty()) {
        m_missing.insert(seasonKey); // nothing but generic names: stored nowhere
        co_return;
    }
    // In memory before the signal, so that a listener calling forSeason from its slot already
    // finds the season.
    m_seasons.insert(seasonKey, episodes);
    store(tvId, season, episodes);
    emit changed();
}

namespace {

// Whether a stored season was saved more than the longest age before `nowMs`, or after
// it (saved while the clock was wrong: its age is unknown, so it is asked for again);
// "at" is read as a number cut to an integer, 0 when absent.
bool isExpired(const Json &stored, qint64 nowMs)
{
    qint64 at = 0;
    if (const auto it = stored.find("at"); it != stored.end() && it->is_number())
        at = it->is_number_integer() ? it->get<qint64>() : qint64(it->get<double>());
    const qint64 ageMs = nowMs - at;
    // An age of exactly the limit still counts as fresh. Without "at" the age is the whole time
    // since 1970, which is far over 30 days, so such a season expires; one saved at 1000 and read
    // at 900 has age -100 and expires too.
    return ageMs < 0 || ageMs > TmdbEpisodeTitles::kMaxAgeMs;
}

} // namespace

QCoro::Task<int> TmdbEpisodeTitles::dropExpiredSeasons(Preferences &preferences)
{
    QPointer<Preferences> store(&preferences);
    // The texts and the time are gathered here and owned by the lambda, so the worker touches
    // neither the preferences nor the clock.
    auto findExpired = [stored = preferences.textsWithPrefix(QStringLiteral("tesk.tmdb.season.")),
                        nowMs = Clock::instance().nowMs()] {
        QStringList expired;
        for (const auto &[key, text] : stored) {
            const std::optional<Json> object = json::parse(text.toUtf8());
            if (!object || !object->is_object() || isExpired(*object, nowMs))
                expired.append(key);
        }
        return expired;
    };
    const QStringList expired = co_await runInWorker(std::move(findExpired));
    // The preferences may be gone after the wait; then, or when the removal reports failure, the
    // count is 0.
    if (!store || !store->removeKeys(expired))
        co_return 0;
    co_return int(expired.size());
}

std::optional<TmdbEpisodeTitles::Season> TmdbEpisodeTitles::readStored(const QString &tvId, int season)
{
    Preferences &preferences = Preferences::instance();
    const QString prefKey = preferenceKey(tvId, season);
    const std::optional<QString> text = preferences.getString(prefKey);
    if (!text)
        return std::nullopt;
    const std::optional<Json> object = json::parse(text->toUtf8());
    if (!object || !object->is_object())
        return std::nullopt;
    // Only an expired season is removed here. One that cannot be read stays in the store, and the
    // caller goes on to TMDB, whose result is written under the same key.
    if (isExpired(*object, Clock::instance().nowMs())) {
        preferences.remove(prefKey);
        return std::nullopt;
    }
    const auto eps = object->find("eps");
    if (eps == object->end() || !eps->is_array())
        return std::nullopt;
    Season episodes;
    // A bad entry is skipped without losing the rest of the season; only when none is left does
    // the stored copy count as absent.
    for (const Json &item : *eps)
        if (const std::optional<TmdbEpisodeInfo> episode = TmdbEpisodeInfo::fromJson(item))
            episodes.insert(episode->number, *episode);
    if (episodes.isEmpty())
        return std::nullopt;
    return episodes;
}

void TmdbEpisodeTitles::store(const QString &tvId, int season, const Season &episodes)
{
    Json object = Json::object();
    object["at"] = Clock::instance().nowMs();
    Json list = Json::array();
    // The map is walked in rising episode number. Each entry carries its own number, which
    // readStored uses as the key again.
    for (const TmdbEpisodeInfo &episode : episodes)
        list.push_back(episode.toJson());
    object["eps"] = std::move(list);
    Preferences::instance().setString(preferenceKey(tvId, season), QString::fromUtf8(json::dump(object)));
}

// No value covers a season not asked for, still loading or missing alike; a caller cannot tell
// them apart from this.
std::optional<TmdbEpisodeTitles::Season> TmdbEpisodeTitles::forSeason(const std::optional<QString> &tvId,
                                                                     int season) const
{
    if (!tvId || tvId->isEmpty())
        return std::nullopt;
    const auto it = m_seasons.constFind(key(*tvId, season));
    if (it == m_seasons.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> TmdbEpisodeTitles::titleFor(const std::optional<QString> &tvId, int season, int episode) const
{
    const std::optional<Season> episodes = forSeason(tvId, season);
    if (!episodes || !episodes->contains(episode))
        return std::nullopt;
    const QString title = episodes->value(episode).title.trimmed();
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

std::optional<QString> TmdbEpisodeTitles::stillFor(const std::optional<QString> &tvId, int season, int episode) const
{
    const std::optional<Season> episodes = forSeason(tvId, season);
    if (!episodes || !episodes->contains(episode))
        return std::nullopt;
    const std::optional<QString> still = episodes->value(episode).stillUrl;
    // A stored address may be an empty text, which is treated as no still.
    return still && !still->isEmpty() ? still : std::nullopt;
}

} // namespace tesk
