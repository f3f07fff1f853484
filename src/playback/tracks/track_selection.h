#pragma once

#include "content/models/playable_source.h"
#include "playback/engine/mpv_track.h"
#include "playback/tracks/language_pref.h"
#include "playback/tracks/track_choice.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

class PlaybackLanguageRepository;
class PlaybackSession;

// The audio and subtitle tracks of the VOD player: the engine's lists for the side
// list, the user's pick, the external subtitle of a source, and the memory of the
// choice per title (one per series), applied when a title opens again once its real
// tracks are known. Part of the VOD player controller, which hands it the engine's
// track events; its changes come out as changed().
//
// UI thread only. A choice awaited while the engine changed belongs to the source
// that went and is dropped.
class TrackSelection : public QObject {
    Q_OBJECT
public:
    // `languages` must outlive this object, as must `session`.
    TrackSelection(const PlaybackSession &session, PlaybackLanguageRepository *languages,
                   QObject *parent = nullptr);

    // The engine's lists with "auto" and "no" first.
    const QList<EngineTrack> &audioTrackList() const { return m_audioTrackList; }
    const QList<EngineTrack> &subtitleTrackList() const { return m_subtitleTrackList; }
    const std::optional<EngineTrack> &externalSubtitle() const { return m_externalSubtitle; }
    const std::optional<QString> &currentAudioId() const { return m_currentAudioId; }
    const std::optional<QString> &currentSubtitleId() const { return m_currentSubtitleId; }
    // The side list's rows.
    QList<PlayerTrack> audioTracks() const;
    QList<PlayerTrack> subtitleTracks() const;
    bool hasSubtitles() const;
    bool hasMultipleAudioTracks() const;
    // The title key of the language memory; empty for live and radio.
    const QString &languageKey() const { return m_langKey; }

    // Forgets the last title's choice and reads the one remembered for `source`.
    QCoro::Task<> loadLanguageMemory(PlayableSource source);
    // Offers the source's external subtitle and loads it into the current engine,
    // unless subtitles were turned off for this title.
    QCoro::Task<> attachExternalSubtitle(PlayableSource source);
    // The engine's events: its track list, and its current audio or subtitle track.
    void onTrackList(const QList<MpvTrack> &tracks);
    void onCurrentTracks();

    // The user's pick (a track id of the lists), remembered for the title. Nothing
    // before playback started.
    QCoro::Task<> selectAudioTrack(QString id);
    QCoro::Task<> selectSubtitleTrack(QString id);

signals:
    void changed();

private:
    void applyLangPrefsIfPending();
    void persistLangPref();

    const PlaybackSession &m_session;
    PlaybackLanguageRepository *m_languages;
    QList<EngineTrack> m_audioTrackList;
    QList<EngineTrack> m_subtitleTrackList;
    std::optional<EngineTrack> m_externalSubtitle;
    std::optional<QString> m_currentAudioId;
    std::optional<QString> m_currentSubtitleId;
    LanguagePref m_choice;     // what to remember
    LanguagePref m_preference; // what was remembered for this title
    bool m_langPrefsPending = false;
    QString m_langKey;
};

} // namespace tesk
