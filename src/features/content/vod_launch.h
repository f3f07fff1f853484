#pragma once

#include "core/content/models/m3u_entry.h"
#include "core/content/models/playable_source.h"

#include <QList>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// How the films and series screens open what the user chose.

// A film's detail page on the root's pages; completes when it has closed.
QCoro::Task<> vodOpenEntry(M3UEntry entry);

// The full-screen player on the root's pages with an optional queue (fewer than two
// sources play without one); completes when it has closed.
QCoro::Task<> vodPlay(PlayableSource source, QList<PlayableSource> queue, int queueIndex);

// Opens an http or https address in the system's handler through the URL channel when
// the channel says it can; false otherwise. The address is logged masked (it can carry
// a panel's credentials).
bool openExternalAddress(const QString &address);

// Runs `open` for `entry`, then `after` (the screen takes its focus back).
QCoro::Task<> openThenRefocus(std::function<QCoro::Task<>(M3UEntry)> open, M3UEntry entry, std::function<void()> after);

} // namespace tesk
