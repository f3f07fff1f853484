#pragma once

#include <QByteArray>
#include <QString>

namespace tesk::testing {

// Media for the playback tests and benchmarks, made with the ffmpeg command line tool
// once per build tree (in "playback-media-v4" beside the test program; a change of
// the media needs a new folder name) and held in memory for the loopback servers.
struct PlaybackFixtures {
    static const PlaybackFixtures &instance();

    // 60 s Matroska film, 160x120 at 10 frames a second, with two audio tracks:
    // 1 "eng" titled "English", 2 "spa" titled "Español".
    QByteArray film;
    // 20 s MPEG-TS, 320x240 at 25 frames a second with sound, about kTsBitrate.
    QByteArray transportStream;
    static constexpr int kTsSeconds = 20;
    // 20 s MPEG-TS with sound only at a low rate (a slow radio-like stream).
    QByteArray slowAudioStream;
    static constexpr int kSlowAudioSeconds = 20;
    // 20 min Matroska film, 64x48 at 2 frames a second, no sound (long seeks).
    QByteArray longFilm;
    static constexpr int kLongFilmSeconds = 1200;
    // 3 s Matroska episode, 160x120 with sound (episode queues).
    QByteArray episode;
    static constexpr int kEpisodeSeconds = 3;
    // 7 s Matroska clip, 160x120 with sound: an episode long enough for its position to
    // be saved (the player saves none under 5 s).
    QByteArray clip;
    static constexpr int kClipSeconds = 7;
    // 40 s Matroska film, 320x240 at 10 frames a second of noise with sound: about
    // 18 MB, so its middle lies megabytes past the start and the engine asks for it
    // with a Range request. Read from `folder` when asked for (only one test needs it).
    static constexpr int kLargeFilmSeconds = 40;
    QByteArray largeFilm() const;
    // One cue over the whole film.
    QByteArray subtitles;
    // Where the files are, for tools run against them.
    QString folder;

    bool ready = false;
    QString error;

    qint64 transportStreamBytesPerSecond() const { return transportStream.size() / kTsSeconds; }
    qint64 slowAudioBytesPerSecond() const { return slowAudioStream.size() / kSlowAudioSeconds; }
};

// Runs ffprobe on `path` and returns its container format name ("mpegts"...), or
// empty when it cannot read it.
QString probeFormatName(const QString &path);

} // namespace tesk::testing
