#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

namespace tesk::testing {

class LoopbackServer;

// The films and series fixture (fixtures/vod/films_series.m3u8) as a provider serves
// it from `server`: each inline logo moved to an address of its own there (the colours
// stay readable in the window's pictures) and every film and episode answered with
// `media`. Returns the list's text, which the caller serves where it likes.
QString serveFilmsSeriesList(LoopbackServer &server, const QByteArray &media);

// The logo colour of the series "Ciudad Oscura" in that list.
inline constexpr QRgb kCiudadOscura = qRgb(255, 193, 7);

} // namespace tesk::testing
