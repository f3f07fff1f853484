#pragma once

#include "content/models/playable_source.h"

#include <QString>

#include <chrono>

namespace tesk::playerformat {

// A file size for the player's notices and the recordings list: GB with two decimals,
// MB with one, whole KB, or bytes; always a decimal point, whatever the locale.
QString size(qint64 bytes);

// A time on the seek bar and its preview: "5:30", "0:05", "1:02:03".
QString seekTime(std::chrono::milliseconds duration);

// A time in the resume notice, minutes always in two digits: "05:30", "1:02:03".
QString resumeTime(std::chrono::milliseconds duration);

// The short season/episode label of a source: "T2E5", "T2", "E5" or empty.
QString episodeLabel(const PlayableSource &source);

// The last component of a path, split at slashes and backslashes.
QString fileName(const QString &path);

// Where a point of a bar lies, as a fraction 0..1 of the duration, in milliseconds;
// 0 when the duration is below 1 ms.
double fraction(std::chrono::milliseconds at, std::chrono::milliseconds duration);

} // namespace tesk::playerformat
