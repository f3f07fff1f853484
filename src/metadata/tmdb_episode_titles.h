#pragma once

#include "platform/json/json.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

class Preferences;

// One episode of a season: its number, title and still address.
struct TmdbEpisodeInfo {
    int number = 0;
    QString title; // not blank
    std::optional<QString> stillUrl;

    // {"n", "t", "s"?}, in that order; "s" only with a still.
    Json toJson() const;
    // None when "n" is not an integer or "t" is not a text or is blank.
    static std::optional<TmdbEpisodeInfo> fromJson(const Json &object);
};

// Episode titles and stills of one season of a series, from TMDB, kept in the preference
// store for 30 days (one saved ahead of the clock is asked for again). Generic names
// ("Episode 3", "Episodio 12") are dropped; a season with nothing else is missing. A
// passing failure (no connection, time-out, 429, 5xx) leaves no mark: the next request
// asks again. Runs on the UI thread's event loop.
class TmdbEpisodeTitles : public QObject {
    Q_OBJECT
public:
    using Season = QMap<int, TmdbEpisodeInfo>;

    explicit TmdbEpisodeTitles(QObject *parent = nullptr);
    static TmdbEpisodeTitles &instance();

    QCoro::Task<> ensureSeason(QString tvId, int season);
    std::optional<Season> forSeason(const std::optional<QString> &tvId, int season) const;
    std::optional<QString> titleFor(const std::optional<QString> &tvId, int season, int episode) const;
    std::optional<QString> stillFor(const std::optional<QString> &tvId, int season, int episode) const;

    static QString key(const QString &tvId, int season) { return tvId + QLatin1Char('|') + QString::number(season); }
    static QString preferenceKey(const QString &tvId, int season)
    {
        return QStringLiteral("tesk.tmdb.season.") + key(tvId, season);
    }
    static constexpr qint64 kMaxAgeMs = 2'592'000'000;

    // Removes the stored seasons that have expired or cannot be read, in one change of
    // `preferences`; how many went. A season is stored once looked at and otherwise
    // removed only when read again, while the whole preference file is read at every
    // start: the start-up drops them. The stored texts are read in a worker.
    static QCoro::Task<int> dropExpiredSeasons(Preferences &preferences);

signals:
    void changed();

private:
    std::optional<Season> readStored(const QString &tvId, int season);
    void store(const QString &tvId, int season, const Season &episodes);

    QHash<QString, Season> m_seasons;
    QSet<QString> m_inFlight;
    QSet<QString> m_missing;
};

} // namespace tesk
