#pragma once

#include "core/content/models/m3u_entry.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// Line-level M3U rules shared by every playlist reader. Stateless apart from
// patterns compiled once per process; safe on the UI thread and in workers.

// Entries of appended playlist text, in text order, with `index` counting up from
// `startIndex`. Gives the event loop a turn after every 4,000th line.
QCoro::Task<M3UEntryList> parseM3UTailAsync(QString text, qint64 startIndex);

// The entry read from one "#EXTINF" line and its address line, or none.
std::optional<M3UEntry> readM3UEntry(const QString &extinfLine, const QString &addressLine, qint64 index);

ContentSection classifyEntrySection(const QString &groupTitle, const QString &title);
ContentSection classifyGroup(const QString &groupTitle);
std::optional<EpisodeInfo> parseEpisodeInfo(const QString &title);
std::optional<QString> episodeTitleFromRemainder(const QString &text);
// A year in 1900..2030, or none.
std::optional<int> parseMovieYear(const QString &title);
bool titleHasMovieYear(const QString &title);
// The subtitle address of an "#EXTVLCOPT" line, or empty text.
QString subFileFromExtVlcOpt(const QString &line);

} // namespace tesk
