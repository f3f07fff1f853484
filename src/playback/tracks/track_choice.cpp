/*
 * Converts the engine's flat track list into the player's audio and subtitle lists, derives the
 * visible rows and engine ids from them, and finds a remembered choice in them again. The
 * functions keep no state: they take a list and return a new list or a value. Lists built here
 * hold "auto" at 0 and "no" at 1, so real tracks begin at 2, and the positions that
 * matchTrackIndex() and indexOfId() return count those two entries.
 */
#include "playback/tracks/track_choice.h"

namespace tesk {

EngineTrack EngineTrack::automatic()
{
    return {QStringLiteral("auto"), QString(), QString(), 0};
}

EngineTrack EngineTrack::off()
{
    return {QStringLiteral("no"), QString(), QString(), 0};
}

EngineTrack EngineTrack::externalSubtitle(const QString &address)
{
    // The zero track number makes engineIdOf() return an empty id, which tells the caller to load
    // the address instead of selecting a number.
    return {address, QString(), QString(), 0};
}

namespace trackchoice {

namespace {

QList<EngineTrack> listOf(const QList<MpvTrack> &tracks, const QString &type, const QString &externalAddress)
{
    QList<EngineTrack> list{EngineTrack::automatic(), EngineTrack::off()};
    for (const MpvTrack &track : tracks) {
        if (track.type != type)
            continue;
        // The file name must equal the address exactly. The audio list passes an empty address, so
        // its real tracks are always identified by number.
        const bool isSourceSubtitle =
            !externalAddress.isEmpty() && track.external && track.externalFilename == externalAddress;
        list.append({isSourceSubtitle ? externalAddress : QString::number(track.id), track.title, track.lang,
                     track.id});
    }
    return list;
}

} // namespace

QList<EngineTrack> audioList(const QList<MpvTrack> &tracks)
{
    return listOf(tracks, QStringLiteral("audio"), QString());
}

QList<EngineTrack> subtitleList(const QList<MpvTrack> &tracks, const QString &externalAddress)
{
    return listOf(tracks, QStringLiteral("sub"), externalAddress.trimmed());
}

QString engineIdOf(const EngineTrack &track)
{
    if (track.isPseudo())
        return track.id;
    return track.mpvId > 0 ? QString::number(track.mpvId) : QString();
}

QString trackLabel(const QString &id, const QString &title, const QString &language, int n)
{
    if (id == QLatin1String("no"))
        return QStringLiteral("Desactivados");
    if (id == QLatin1String("auto"))
        return QStringLiteral("Automático");
    // For example "es" and "Stereo" give "es · Stereo", and a track with neither gives "Pista 2"
    // when n is 2.
    QStringList parts;
    if (!language.trimmed().isEmpty())
        parts.append(language.trimmed());
    if (!title.trimmed().isEmpty())
        parts.append(title.trimmed());
    if (parts.isEmpty())
        return QStringLiteral("Pista ") + QString::number(n);
    return parts.join(QStringLiteral(" · "));
}

QList<PlayerTrack> audioRows(const QList<EngineTrack> &tracks)
{
    QList<PlayerTrack> rows;
    int n = 1;
    for (const EngineTrack &track : tracks) {
        if (track.id == QLatin1String("no"))
            continue;
        rows.append({track.id, trackLabel(track.id, track.title, track.language, n)});
        // Named tracks advance the number too, so an unnamed third real track reads "Pista 3" even
        // when the first two have names.
        if (track.id != QLatin1String("auto"))
            ++n;
    }
    return rows;
}

QList<PlayerTrack> subtitleRows(const QList<EngineTrack> &tracks)
{
    QList<PlayerTrack> rows{{QStringLiteral("no"), QStringLiteral("Desactivados")}};
    int n = 1;
    for (const EngineTrack &track : tracks) {
        if (track.isPseudo())
            continue;
        rows.append({track.id, trackLabel(track.id, track.title, track.language, n)});
        ++n;
    }
    return rows;
}

int realTrackCount(const QList<EngineTrack> &tracks)
{
    int count = 0;
    for (const EngineTrack &track : tracks)
        if (!track.isPseudo())
            ++count;
    return count;
}

bool hasRealSubtitles(const QList<EngineTrack> &tracks)
{
    return realTrackCount(tracks) > 0;
}

bool hasSeveralRealAudioTracks(const QList<EngineTrack> &tracks)
{
    // A list of "auto", "no" and one real track has three entries but counts one, so the answer is
    // false.
    return realTrackCount(tracks) > 1;
}

QList<EngineTrack> withExternalSubtitle(const QList<EngineTrack> &list, const std::optional<EngineTrack> &external)
{
    // Once the engine lists the loaded subtitle, subtitleList() has given it the address as id,
    // and this test stops it from appearing twice.
    if (!external || indexOfId(list, external->id) >= 0)
        return list;
    QList<EngineTrack> out = list;
    // With "auto", "no", "3", "4" the subtitle goes in at 2, ahead of "3"; without real tracks
    // this initial value appends it.
    qsizetype at = out.size();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!out[i].isPseudo()) {
            at = i;
            break;
        }
    }
    out.insert(at, *external);
    return out;
}

// Example: language "en", title "Atmos" and index 2 are remembered, and the list is "auto", "no",
// an "es" track, an "en" track titled "5.1". No pair matches, position 2 holds "es", no title
// matches, so the language search returns 3.
int matchTrackIndex(const QList<EngineTrack> &tracks, const QString &language, const QString &title, int index)
{
    const int count = int(tracks.size());
    const bool indexInside = index >= 0 && index < count;
    if (!language.isEmpty() && !title.isEmpty()) {
        for (int i = 0; i < count; ++i)
            if (tracks[i].language == language && tracks[i].title == title)
                return i;
    }
    // With no language remembered the position alone decides, which is how a saved "auto" (index
    // 0, empty language and title) is found again.
    if (indexInside && (language.isEmpty() || tracks[index].language == language))
        return index;
    if (!title.isEmpty()) {
        for (int i = 0; i < count; ++i)
            if (tracks[i].title == title)
                return i;
    }
    if (!language.isEmpty()) {
        for (int i = 0; i < count; ++i)
            if (tracks[i].language == language)
                return i;
    }
    return indexInside ? index : -1;
}

int indexOfId(const QList<EngineTrack> &tracks, const QString &id)
{
    for (int i = 0; i < int(tracks.size()); ++i)
        if (tracks[i].id == id)
            return i;
    return -1;
}

} // namespace trackchoice
} // namespace tesk
