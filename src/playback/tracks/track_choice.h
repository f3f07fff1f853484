#pragma once

#include "playback/engine/mpv_track.h"
#include "playback/tracks/language_pref.h"

#include <QList>
#include <QString>

namespace tesk {

// One audio or subtitle track as the player's lists hold it. Each list starts with
// the two entries that are not real tracks: "auto" (the engine's own choice) and
// "no" (off), so positions count like the remembered choices do. A real track's id
// is the engine's track number; the external subtitle of a source uses its address.
struct EngineTrack {
    QString id;
    QString title;    // "" when none
    QString language; // "" when none
    qint64 mpvId = 0; // the engine's track number; 0 for "auto", "no" and an external subtitle not loaded yet

    static EngineTrack automatic();
    static EngineTrack off();
    static EngineTrack externalSubtitle(const QString &address);
    bool isPseudo() const { return id == QLatin1String("auto") || id == QLatin1String("no"); }

    bool operator==(const EngineTrack &) const = default;
};

// One row of the player screen's track side list.
struct PlayerTrack {
    QString id;
    QString label;
    bool operator==(const PlayerTrack &) const = default;
};

namespace trackchoice {

// The audio and subtitle lists of the engine's tracks: "auto", "no", then the real
// tracks in engine order. A loaded subtitle from `externalAddress` keeps the address
// as its id, so it is recognised as the source's external subtitle.
QList<EngineTrack> audioList(const QList<MpvTrack> &tracks);
QList<EngineTrack> subtitleList(const QList<MpvTrack> &tracks, const QString &externalAddress);

// The id the engine takes for a track of these lists ("auto", "no" or a number);
// empty for an external subtitle the engine does not list yet.
QString engineIdOf(const EngineTrack &track);

// "Desactivados" for "no", "Automático" for "auto"; otherwise the trimmed language
// and title joined by " · " (the empty ones left out); "Pista n" when both are empty.
QString trackLabel(const QString &id, const QString &title, const QString &language, int n);

// The side list's rows. Audio: every track but "no"; the number n of unnamed tracks
// counts listed tracks other than "auto". Subtitles: "Desactivados" first, then every
// real track with its own count.
QList<PlayerTrack> audioRows(const QList<EngineTrack> &tracks);
QList<PlayerTrack> subtitleRows(const QList<EngineTrack> &tracks);

// More than zero (subtitles) or more than one (audio) real track.
bool hasRealSubtitles(const QList<EngineTrack> &tracks);
bool hasSeveralRealAudioTracks(const QList<EngineTrack> &tracks);
int realTrackCount(const QList<EngineTrack> &tracks);

// `list` with the external subtitle put before the first real track (at the end when
// there is none); unchanged when `external` is empty or the list already holds its id.
QList<EngineTrack> withExternalSubtitle(const QList<EngineTrack> &list, const std::optional<EngineTrack> &external);

// Finds the track of a remembered choice: the first track with both the language and
// the title; else the remembered position when no language was remembered or the
// track there has that language; else the first with the title; else the first with
// the language; else the position when it lies in the list; else -1.
int matchTrackIndex(const QList<EngineTrack> &tracks, const QString &language, const QString &title, int index);

// The position of the first track with `id`, -1 when absent.
int indexOfId(const QList<EngineTrack> &tracks, const QString &id);

} // namespace trackchoice
} // namespace tesk
