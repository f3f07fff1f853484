/*
 * Makes small synthetic films and streams with ffmpeg, keeps them in a folder beside the test
 * binary and hands their bytes to tests. The first call of instance() runs make(), which generates
 * whatever set is not complete yet, moves it into place and loads all but the large film into
 * memory. Failures do not throw: `ready` stays false, and tools that fail leave their message in
 * `error`. A QCoreApplication must exist before that first call, since the folder is found from
 * the application's path.
 */
#include "support/playback_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace tesk::testing {

namespace {

// Runs a tool to its end and succeeds only on a normal exit with code 0. A tool that cannot be
// started, or still runs after 120 seconds, fails as well; errorString() is added because such a
// tool may have written nothing to its error stream. Both `error` and `output` may be null.
bool runTool(const QString &tool, const QStringList &args, QString *error, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(tool, args);
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = tool + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError())
                     + process.errorString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool ffmpeg(const QString &arguments, QString *error)
{
    // With -y an existing output file is overwritten without a question, which nobody could answer
    // here.
    return runTool(QStringLiteral("ffmpeg"),
                   QStringLiteral("-hide_banner -loglevel error -y ").split(QLatin1Char(' '), Qt::SkipEmptyParts)
                       + QProcess::splitCommand(arguments),
                   error);
}

// Gives empty bytes when the file cannot be opened, which make() then treats like an empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the media files into `folder`.
bool generate(const QString &folder, QString *error)
{
    // The && chain stops at the first file that fails, so `error` holds that command's message.
    // The -g values bound the distance between keyframes, and so how finely a player can seek: 10
    // frames at 10 per second is one second, 4 frames at 2 per second is two. stream.ts has its
    // rate capped over a one-second buffer (900k at 900k per second), while large.mkv is random
    // noise, which compresses badly and so makes a big file.
    const auto path = [&](const char *name) { return QDir(folder).filePath(QString::fromLatin1(name)); };
    return ffmpeg(QStringLiteral("-f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                                 "-f lavfi -i sine=frequency=660:sample_rate=22050 -t 60 -map 0:v -map 1:a -map 2:a "
                                 "-c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 "
                                 "-metadata:s:a:0 language=eng -metadata:s:a:0 title=English "
                                 "-metadata:s:a:1 language=spa -metadata:s:a:1 title=Español ")
                      + path("film.mkv"),
                  error)
           && ffmpeg(QStringLiteral("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                                    "-t %1 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -b:v 900k -maxrate 900k "
                                    "-bufsize 900k -c:a aac -b:a 64k -f mpegts ")
                         .arg(PlaybackFixtures::kTsSeconds)
                         + path("stream.ts"),
                     error)
           && ffmpeg(QStringLiteral("-f lavfi -i sine=frequency=330:sample_rate=8000 -t %1 -c:a aac -b:a 8k -ac 1 -f mpegts ")
                         .arg(PlaybackFixtures::kSlowAudioSeconds)
                         + path("slow.ts"),
                     error)
           && ffmpeg(QStringLiteral("-f lavfi -i testsrc2=size=64x48:rate=2 -t %1 -c:v libx264 -preset ultrafast -g 4 "
                                    "-pix_fmt yuv420p ")
                         .arg(PlaybackFixtures::kLongFilmSeconds)
                         + path("long.mkv"),
                     error)
           && ffmpeg(QStringLiteral("-f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                                    "-t %1 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 ")
                         .arg(PlaybackFixtures::kEpisodeSeconds)
                         + path("episode.mkv"),
                     error)
           && ffmpeg(QStringLiteral("-f lavfi -i testsrc2=size=160x120:rate=10 -f lavfi -i sine=frequency=550:sample_rate=22050 "
                                    "-t %1 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 ")
                         .arg(PlaybackFixtures::kClipSeconds)
                         + path("clip.mkv"),
                     error)
           && ffmpeg(QStringLiteral("-f lavfi -i nullsrc=size=320x240:rate=10,geq=lum=random(1)*255:cb=128:cr=128 "
                                    "-f lavfi -i sine=frequency=500:sample_rate=22050 -t %1 -c:v libx264 -preset ultrafast "
                                    "-g 10 -pix_fmt yuv420p -c:a aac -b:a 32k -ac 1 ")
                         .arg(PlaybackFixtures::kLargeFilmSeconds)
                         + path("large.mkv"),
                     error);
}

// The files are made once per build tree and shared by every test process (ctest runs
// each test in a process of its own): made in a private folder, then moved into
// place whole, so a process never reads a half-written file.
PlaybackFixtures make()
{
    PlaybackFixtures fixtures;
    const QString base = QCoreApplication::applicationDirPath();
    // Files found here are reused on their names alone, so a change to the commands in generate()
    // takes effect in an existing build tree only under a new folder name.
    fixtures.folder = QDir(base).filePath(QStringLiteral("playback-media-v4"));
    const QStringList names{QStringLiteral("film.mkv"), QStringLiteral("stream.ts"), QStringLiteral("slow.ts"),
                            QStringLiteral("long.mkv"), QStringLiteral("episode.mkv"), QStringLiteral("clip.mkv"),
                            QStringLiteral("large.mkv")};
    const auto complete = [&] {
        for (const QString &name : names)
            if (!QFileInfo::exists(QDir(fixtures.folder).filePath(name)))
                return false;
        return true;
    };
    if (!complete()) {
        // Made under the same directory as the final folder, so that the moves below normally stay
        // renames within one file system instead of copies. Whatever is left inside goes away with
        // this object.
        QTemporaryDir scratch(QDir(base).filePath(QStringLiteral("playback-media-XXXXXX")));
        if (!scratch.isValid() || !generate(scratch.path(), &fixtures.error))
            return fixtures;
        QDir().mkpath(fixtures.folder);
        // QFile::rename() does not replace an existing file, so the first process to place a name
        // keeps it. The result is ignored because losing that race is fine; complete() then checks
        // that each name is there, whoever put it.
        for (const QString &name : names)
            QFile::rename(QDir(scratch.path()).filePath(name), QDir(fixtures.folder).filePath(name)); // a racing process may have won
        if (!complete()) {
            fixtures.error = QStringLiteral("media files could not be put in place");
            return fixtures;
        }
    }
    fixtures.film = readFile(QDir(fixtures.folder).filePath(QStringLiteral("film.mkv")));
    fixtures.transportStream = readFile(QDir(fixtures.folder).filePath(QStringLiteral("stream.ts")));
    fixtures.slowAudioStream = readFile(QDir(fixtures.folder).filePath(QStringLiteral("slow.ts")));
    fixtures.longFilm = readFile(QDir(fixtures.folder).filePath(QStringLiteral("long.mkv")));
    fixtures.episode = readFile(QDir(fixtures.folder).filePath(QStringLiteral("episode.mkv")));
    fixtures.clip = readFile(QDir(fixtures.folder).filePath(QStringLiteral("clip.mkv")));
    // One cue from 0 to 60 seconds, the whole length of film.mkv.
    fixtures.subtitles = QByteArray("1\n00:00:00,000 --> 00:01:00,000\nSubtítulo externo\n\n");
    // large.mkv is not part of this check, as it is not loaded here.
    fixtures.ready = !fixtures.film.isEmpty() && !fixtures.transportStream.isEmpty() && !fixtures.slowAudioStream.isEmpty()
                     && !fixtures.longFilm.isEmpty() && !fixtures.episode.isEmpty() && !fixtures.clip.isEmpty();
    if (!fixtures.ready)
        fixtures.error = QStringLiteral("empty media files in ") + fixtures.folder;
    return fixtures;
}

} // namespace

const PlaybackFixtures &PlaybackFixtures::instance()
{
    // Initialised once, even when several threads call; a failed result is kept too, so the
    // process does not try again.
    static const PlaybackFixtures fixtures = make();
    return fixtures;
}

QByteArray PlaybackFixtures::largeFilm() const
{
    // Read from disk on each call, so the large file takes memory only while a caller holds it.
    return ready ? readFile(QDir(folder).filePath(QStringLiteral("large.mkv"))) : QByteArray();
}

QString probeFormatName(const QString &path)
{
    QByteArray output;
    // The nw=1:nk=1 options drop the section wrapper and the key, leaving the bare value, such as
    // "matroska,webm" for an .mkv file. A failed probe gives an empty string.
    if (!runTool(QStringLiteral("ffprobe"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=format_name"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path},
                 nullptr, &output))
        return QString();
    return QString::fromUtf8(output).trimmed();
}

} // namespace tesk::testing
