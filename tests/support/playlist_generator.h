#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tesk::testing {

// How the entries' texts look.
enum class PlaylistShape {
    // One provider's list: a film's picture from one picture host, channel ids shared
    // by the channels of one network, titles as the provider names its catalogue.
    provider,
    // A panel's export: every entry its own long title, its own picture address (a
    // folder per title, with a query string) and its own "tvg-id".
    panel,
    // A panel's export led by its channels: 35 % channels (each with its own "tvg-id",
    // catch-up, country and language), 35 % films in fifteen large groups (one of them
    // twice the others), 27 % episodes (half the shows' written as chapters, "Cap 102",
    // which no rule reads: every such episode is a series of its own), 3 % radio; every
    // entry its own accented title and its own picture address, a query string with a
    // token.
    liveHeavy,
};

// A provider-style M3U playlist for load tests and benchmarks: live channels,
// films with years, series episodes with SxxEyy markers, radio and round-the-clock
// channels, with the attribute orders, lengths and option lines real providers
// send. The same options always give the same bytes (own generator, no std
// distributions, whose results differ between library versions).
struct PlaylistGenOptions {
    qint64 entries = 300'000;
    bool crlf = false;
    quint64 seed = 20240601;
    // The first this many films all go into one group, kOneFilmGroup (the rest of the
    // playlist is the same as without it).
    qint64 filmsInOneGroup = 0;
    static constexpr const char *kOneFilmGroup = "CINE Todas Juntas";
    PlaylistShape shape = PlaylistShape::provider;
};

// The playlist as UTF-8 bytes.
QByteArray generatePlaylist(const PlaylistGenOptions &options);

} // namespace tesk::testing
