/*
 * Links the engine's track events, the user's picks and the language repository for the title
 * being played. loadLanguageMemory() reads the remembered choice and marks it pending;
 * onTrackList() rebuilds both lists and applies that choice once real audio tracks are there. A
 * pick goes to the engine first and is then recorded in m_choice and saved.
 * attachExternalSubtitle() consults m_preference, so the memory has to be loaded before it.
 * Coroutines check after each wait on the engine that this object and the same player still exist
 * before they touch any state.
 */
#include "playback/tracks/track_selection.h"

#include "platform/debug/perf_log.h"
#include "platform/async/async.h"
#include "playback/engine/mpv_player.h"
#include "playback/engine/stream_address_log.h"
#include "playback/playback_session.h"
#include "playback/tracks/playback_language_repository.h"

#include <QPointer>

namespace tesk {

namespace {

QString choiceText(const QString &lang, const QString &title, int index)
{
    // For the log only: language "en", title "Stereo" and index 2 give "[en|Stereo|2]".
    return QLatin1Char('[') + lang + QLatin1Char('|') + title + QLatin1Char('|') + QString::number(index)
           + QLatin1Char(']');
}

// Loads the source's external subtitle and selects it; a failure leaves subtitles as
// they were.
QCoro::Task<> addSubtitleQuietly(MpvPlayer *player, QString address)
{
    // The reply is dropped. The address is taken by value so that it lives in the coroutine while
    // the detached call runs on.
    co_await player->addSubtitle(std::move(address));
}

} // namespace

TrackSelection::TrackSelection(const PlaybackSession &session, PlaybackLanguageRepository *languages,
                               QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_languages(languages)
{
}

QList<PlayerTrack> TrackSelection::audioTracks() const
{
    return trackchoice::audioRows(m_audioTrackList);
}

QList<PlayerTrack> TrackSelection::subtitleTracks() const
{
    return trackchoice::subtitleRows(m_subtitleTrackList);
}

bool TrackSelection::hasSubtitles() const
{
    return trackchoice::hasRealSubtitles(m_subtitleTrackList);
}

bool TrackSelection::hasMultipleAudioTracks() const
{
    return trackchoice::hasSeveralRealAudioTracks(m_audioTrackList);
}

QCoro::Task<> TrackSelection::loadLanguageMemory(PlayableSource source)
{
    // Everything from the previous title is cleared before the wait, so a track list arriving
    // meanwhile cannot apply the old choice, and a pick made meanwhile finds an empty key and is
    // not saved under the old title.
    m_choice = LanguagePref{};
    m_preference = LanguagePref{};
    m_langPrefsPending = false;
    m_langKey.clear();
    if (source.isLive || source.isRadio)
        co_return;
    QPointer<TrackSelection> self(this);
    const QString key = PlaybackLanguageRepository::keyFor(source);
    PlaybackLanguageRepository *languages = m_languages;
    co_await languages->initialize();
    if (!self)
        co_return;
    m_langKey = key;
    m_preference = languages->resolve(key);
    // The key is already set at this point, so a first pick for a title without memory can still
    // be saved.
    if (m_preference.isEmpty())
        co_return;
    m_langPrefsPending = true;
    // Starting from the remembered choice keeps its other half: picking only an audio track later
    // saves the remembered subtitle fields along with it.
    m_choice = m_preference;
    PerfLog::_emit(QStringLiteral("LANG resolve key=") + key + QStringLiteral(" audio=")
                    + choiceText(m_preference.audioLang, m_preference.audioTitle, m_preference.audioIndex)
                    + QStringLiteral(" sub=")
                    + choiceText(m_preference.subLang, m_preference.subTitle, m_preference.subIndex));
}

void TrackSelection::onTrackList(const QList<MpvTrack> &tracks)
{
    // The address goes in twice: subtitleList() uses it to recognise the subtitle once loaded, and
    // withExternalSubtitle() adds an entry for it while the engine does not list it.
    const QString external = m_externalSubtitle ? m_externalSubtitle->id : QString();
    m_audioTrackList = trackchoice::audioList(tracks);
    m_subtitleTrackList =
        trackchoice::withExternalSubtitle(trackchoice::subtitleList(tracks, external), m_externalSubtitle);
    emit changed();
    applyLangPrefsIfPending();
}

void TrackSelection::onCurrentTracks()
{
    const MpvPlayer *player = m_session.player();
    if (!player)
        return;
    // Translates the engine's number back to the list's id. If "sid" is "3" and the external
    // subtitle has mpvId 3, the result is its address, the id its row carries. "no", "auto" and
    // numbers not in the list pass through unchanged.
    const auto idIn = [](const QList<EngineTrack> &list, const QString &engineId) -> QString {
        for (const EngineTrack &track : list)
            if (!track.isPseudo() && track.mpvId > 0 && QString::number(track.mpvId) == engineId)
                return track.id;
        return engineId;
    };
    // A track number, "no" or "auto" (empty before the engine reported one), without
    // waiting for the engine.
    const QString audio = MpvTrack::idText(player->observedValue(QStringLiteral("aid")));
    const QString subtitle = MpvTrack::idText(player->observedValue(QStringLiteral("sid")));
    m_currentAudioId = audio.isEmpty() ? std::nullopt : std::optional<QString>(idIn(m_audioTrackList, audio));
    m_currentSubtitleId =
        subtitle.isEmpty() ? std::nullopt : std::optional<QString>(idIn(m_subtitleTrackList, subtitle));
    emit changed();
}

void TrackSelection::applyLangPrefsIfPending()
{
    MpvPlayer *player = m_session.player();
    if (!m_langPrefsPending || !player)
        return;
    // The first tracks of a stream may list only "auto" and "no"; the choice waits for
    // the real ones.
    if (trackchoice::realTrackCount(m_audioTrackList) == 0)
        return;
    // Lowered before selecting, so the memory is applied once per load and later track lists, such
    // as the one after a subtitle is added, do not override what is playing.
    m_langPrefsPending = false;
    PerfLog::_emit(QStringLiteral("LANG apply: pistas reales audio=")
                    + QString::number(trackchoice::realTrackCount(m_audioTrackList)) + QStringLiteral(" sub=")
                    + QString::number(trackchoice::realTrackCount(m_subtitleTrackList)));

    // The result is -1 only when neither language nor title is found and the remembered position
    // lies outside the list; the engine's current audio then stays.
    const int audioAt = trackchoice::matchTrackIndex(m_audioTrackList, m_preference.audioLang,
                                                     m_preference.audioTitle, m_preference.audioIndex);
    if (audioAt >= 0 && audioAt < m_audioTrackList.size()) {
        const EngineTrack &track = m_audioTrackList[audioAt];
        // The selection is started without waiting for it, and the current id is set at once,
        // ahead of the engine's own report through onCurrentTracks().
        detach(discardResult(player->selectAudioTrack(trackchoice::engineIdOf(track))), "remembered audio");
        m_currentAudioId = track.id;
        PerfLog::_emit(QStringLiteral("LANG apply audio idx=") + QString::number(audioAt) + QStringLiteral(" title=\"")
                        + track.title + QLatin1Char('"'));
    } else {
        PerfLog::_emit(QStringLiteral("LANG apply audio: sin match (") + QString::number(m_audioTrackList.size())
                        + QStringLiteral(" pistas)"));
    }

    // Subtitles off is stored as the language "no", so it is handled before matching, which would
    // look for a track in that language.
    if (m_preference.subLang == QLatin1String("no")) {
        detach(discardResult(player->selectSubtitleTrack(QStringLiteral("no"))), "subtitles off");
        m_currentSubtitleId = QStringLiteral("no");
        PerfLog::_emit(QStringLiteral("LANG apply sub: desactivados"));
    } else {
        const int subAt = trackchoice::matchTrackIndex(m_subtitleTrackList, m_preference.subLang,
                                                       m_preference.subTitle, m_preference.subIndex);
        if (subAt >= 0 && subAt < m_subtitleTrackList.size()) {
            const EngineTrack &track = m_subtitleTrackList[subAt];
            // Empty when the match is the source's external subtitle and the engine has not loaded
            // it; its id is then the address to load.
            const QString engineId = trackchoice::engineIdOf(track);
            if (!engineId.isEmpty())
                detach(discardResult(player->selectSubtitleTrack(engineId)), "remembered subtitles");
            else
                detach(addSubtitleQuietly(player, track.id), "external subtitle");
            m_currentSubtitleId = track.id;
            PerfLog::_emit(QStringLiteral("LANG apply sub idx=") + QString::number(subAt) + QStringLiteral(" title=\"")
                            + track.title + QLatin1Char('"'));
        }
    }
    emit changed();
}

void TrackSelection::persistLangPref()
{
    // Empty for live and radio sources, and also while loadLanguageMemory() is still waiting for
    // the repository.
    if (m_langKey.isEmpty())
        return;
    // The key and choice are passed by value, so later changes to m_choice do not reach a save
    // already under way.
    detach(m_languages->saveForContent(m_langKey, m_choice), "language choice");
    PerfLog::_emit(QStringLiteral("LANG persist key=") + m_langKey + QStringLiteral(" audio=")
                    + choiceText(m_choice.audioLang, m_choice.audioTitle, m_choice.audioIndex));
}

QCoro::Task<> TrackSelection::selectAudioTrack(QString id)
{
    if (!m_session.player() || !m_session.hasStarted())
        co_return;
    // Both pointers are weak because this object or the engine may be deleted while the reply is
    // awaited.
    QPointer<TrackSelection> self(this);
    const QPointer<MpvPlayer> engine(m_session.player());
    const int at = trackchoice::indexOfId(m_audioTrackList, id);
    // A copy, since onTrackList() may replace the list during the wait. An unknown id falls back
    // to "auto".
    const EngineTrack track = at >= 0 ? m_audioTrackList[at] : EngineTrack::automatic();
    co_await engine->selectAudioTrack(trackchoice::engineIdOf(track));
    // Another source meanwhile: the choice belonged to the one that went.
    if (!self || !engine || engine != m_session.player())
        co_return;
    m_currentAudioId = track.id;
    m_choice.audioLang = track.language;
    m_choice.audioTitle = track.title;
    // Looked up again because the list may have changed during the wait; -1 when the track is no
    // longer listed.
    m_choice.audioIndex = trackchoice::indexOfId(m_audioTrackList, track.id);
    // The user's pick overrules a remembered choice still waiting for real tracks; left pending,
    // it would be applied over the pick.
    m_langPrefsPending = false;
    persistLangPref();
    emit changed();
}

QCoro::Task<> TrackSelection::selectSubtitleTrack(QString id)
{
    if (!m_session.player() || !m_session.hasStarted())
        co_return;
    QPointer<TrackSelection> self(this);
    const QPointer<MpvPlayer> engine(m_session.player());
    // "no" skips the lookup, so turning subtitles off works even before any list has arrived. An
    // id that is not found also ends as off.
    const int at = id == QLatin1String("no") ? -1 : trackchoice::indexOfId(m_subtitleTrackList, id);
    const EngineTrack track = at >= 0 ? m_subtitleTrackList[at] : EngineTrack::off();
    const QString engineId = trackchoice::engineIdOf(track);
    if (!engineId.isEmpty()) {
        co_await engine->selectSubtitleTrack(engineId);
    } else {
        // The source's external subtitle, offered but not loaded yet.
        co_await engine->addSubtitle(track.id);
    }
    if (!self || !engine || engine != m_session.player())
        co_return;
    m_currentSubtitleId = track.id;
    if (track.id == QLatin1String("no")) {
        // The "no" entry has an empty language, so saving its fields as they are would lose the
        // mark that applyLangPrefsIfPending() and attachExternalSubtitle() test for.
        m_choice.subLang = QStringLiteral("no");
        m_choice.subTitle.clear();
        m_choice.subIndex = -1;
    } else {
        m_choice.subLang = track.language;
        m_choice.subTitle = track.title;
        m_choice.subIndex = trackchoice::indexOfId(m_subtitleTrackList, track.id);
    }
    m_langPrefsPending = false;
    persistLangPref();
    emit changed();
}

QCoro::Task<> TrackSelection::attachExternalSubtitle(PlayableSource source)
{
    // Dropped before any early return, so the next track list does not offer the previous source's
    // subtitle.
    m_externalSubtitle.reset();
    const QString address = source.subtitleUrl.trimmed();
    if (address.isEmpty() || !m_session.player())
        co_return;
    // A playlist names the subtitle file: it may point anywhere the engine could
    // read, so it is held to the same schemes as the stream itself.
    if (!PlayableSource::isAllowedStreamAddress(address)) {
        PerfLog::_emit(QStringLiteral("SUB externo rechazado url=") + schemeAndHost(address));
        co_return;
    }
    QPointer<TrackSelection> self(this);
    m_externalSubtitle = EngineTrack::externalSubtitle(address);
    // Listed before loading, so the row can be picked even when loading is skipped below or fails;
    // selectSubtitleTrack() then loads it by address.
    m_subtitleTrackList = trackchoice::withExternalSubtitle(m_subtitleTrackList, m_externalSubtitle);
    if (m_preference.subLang == QLatin1String("no")) {
        PerfLog::_emit(QStringLiteral("SUB externo disponible (desactivado por preferencia)"));
        emit changed();
        co_return;
    }
    const QPointer<MpvPlayer> engine(m_session.player());
    const MpvReply reply = co_await engine->addSubtitle(address);
    if (!self || !engine || engine != m_session.player())
        co_return;
    if (reply.ok()) {
        // m_choice is left alone and nothing is saved: a subtitle loaded automatically is not
        // remembered as the user's pick.
        m_currentSubtitleId = address;
        PerfLog::_emit(QStringLiteral("SUB externo aplicado url=") + schemeAndHost(address));
    } else {
        PerfLog::_emit(QStringLiteral("SUB externo FALLO url=") + schemeAndHost(address) + QStringLiteral(" err=")
                        + reply.errorText());
    }
    emit changed();
}

} // namespace tesk
