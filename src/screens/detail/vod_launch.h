#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/playable_source.h"

#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// How the section screens open what the user chose.

// A film's detail page on the root's pages; completes when it has closed.
QCoro::Task<> vodOpenEntry(M3UEntry entry);

// The full-screen player on the root's pages with an optional queue (fewer than two
// sources play without one); completes when it has closed.
QCoro::Task<> vodPlay(PlayableSource source, QList<PlayableSource> queue, int queueIndex);

// Opens an http or https address in the system's handler through the URL channel when
// the channel says it can; false otherwise. The address is logged masked (it can carry
// a panel's credentials).
bool openExternalAddress(const QString &address);

// The full-screen player on the root's pages without a queue; completes when it has closed.
QCoro::Task<> playAlone(PlayableSource source);

// Opens a page (the player, a detail page) through `open` with `args` and, once it has
// closed, asks for `screen`'s focus back (its focusRequested()) when the screen is still
// there. `open` is kept in this coroutine's frame until then: the page may read what a
// lambda opener captured.
template <typename Screen, typename Open, typename... Args>
QCoro::Task<> openThenRefocus(QPointer<Screen> screen, Open open, Args... args)
{
    QCoro::Task<> page = open(std::move(args)...);
    co_await std::move(page);
    if (screen)
        emit screen->focusRequested();
}

} // namespace tesk
