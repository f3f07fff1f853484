#pragma once

#include "content/models/m3u_entry.h"

#include <QCoro/QCoroTask>

#include <QStringView>

#include <optional>
#include <span>

namespace tesk {

class YieldCounter;

// Line-level M3U rules shared by every playlist reader. Stateless apart from
// patterns compiled once per process and a per-thread memo of group sections;
// safe on the UI thread and in workers.

// Entries of appended playlist text, in text order, with `index` counting up from
// `startIndex`. Gives the event loop a turn after every 4,000th line.
QCoro::Task<M3UEntryList> parseM3UTailAsync(QString text, qint64 startIndex);
// The turns parseM3UTailAsync() has given.
YieldCounter &tailParseYields();

// The entry read from one "#EXTINF" line and its address line, or none.
std::optional<M3UEntry> readM3UEntry(const QString &extinfLine, const QString &addressLine, qint64 index);

// The section of an entry: its group's section, else series when the title has
// an episode marker, else movies when it has a year (sports-like groups excluded).
ContentSection classifyEntrySection(const QString &groupTitle, const QString &title);
// The section a group title suggests on its own (upper-cased keyword tests).
ContentSection classifyGroup(const QString &groupTitle);
// Whether a year in a title of this group is an event date rather than a film's
// year: the upper-cased title holds "DEPORT", "SPORT", "PPV", "LIGA", "EVENT",
// "VIVO" or "LIVE".
bool isEventGroup(const QString &groupTitle);
// classifyEntrySection for an entry of a group whose own section is live: series
// with an episode marker, else movies with a year outside event groups, else live.
// For scans that classify each group once and then many titles.
ContentSection classifyTitleInLiveGroup(QStringView title, bool eventGroup);
// The upper-case keywords that make a group a series group or a movie group.
std::span<const QStringView> seriesGroupKeywords();
std::span<const QStringView> movieGroupKeywords();
// Where the episode marker of a title stands ("Title S01E02 ..."), for scans that
// keep views of the title; parseEpisodeInfo gives the texts.
struct EpisodeMarker {
    qsizetype titleEnd = 0;  // the series title is title[0, titleEnd), untrimmed
    qsizetype restStart = 0; // the text after the episode digits
    int season = 0;
    int episode = 0;
};
std::optional<EpisodeMarker> findEpisodeMarker(QStringView title);
// Series, season, episode and cleaned episode title of "Title S01E02 ...", or none.
// Without `withEpisodeTitle` the title is not cleaned (the costliest step), for
// callers that keep only series, season and episode.
std::optional<EpisodeInfo> parseEpisodeInfo(const QString &title, bool withEpisodeTitle = true);
// The text after an episode marker without separators, release tags and brackets;
// none when nothing usable remains.
std::optional<QString> episodeTitleFromRemainder(const QString &text);
// A year in 1900..2030, or none.
std::optional<int> parseMovieYear(const QString &title);
std::optional<int> parseMovieYear(QStringView title);
bool titleHasMovieYear(const QString &title);
// The subtitle address of an "#EXTVLCOPT" line (cut to the bound of stream addresses),
// or empty text.
QString subFileFromExtVlcOpt(const QString &line);

} // namespace tesk
