#pragma once

#include <QByteArray>
#include <QString>

namespace tesk::testing {

class LoopbackServer;

// The films and series fixture (fixtures/vod/films_series.m3u8) as a provider serves
// it from `server`: each inline logo moved to an address of its own there (the colours
// stay readable in the window's pictures) and every film and episode answered with
// `media`. Returns the list's text, which the caller serves where it likes.
QString serveFilmsSeriesList(LoopbackServer &server, const QByteArray &media);

} // namespace tesk::testing
