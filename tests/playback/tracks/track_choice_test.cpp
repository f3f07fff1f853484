/*
 * Checks the steps between the engine's raw tracks and what the viewer picks: lists with the
 * automatic and off entries in front, rows with labels for the side list, a source's own subtitle
 * slipped in, and a remembered choice matched to the tracks of another episode. Positions run over
 * the whole list, pseudo entries included, so the first real track stands at 2.
 */
#include "playback/tracks/track_choice.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::trackchoice;

namespace {

// The number is given twice: as the text id that the rows carry, and as the engine's own number.
EngineTrack real(int id, const char *language, const char *title)
{
    return {QString::number(id), QString::fromUtf8(title), QString::fromUtf8(language), id};
}

// Each prepend pushes the former first entry back, so off goes in before automatic to end up
// second.
QList<EngineTrack> withPseudo(QList<EngineTrack> tracks)
{
    tracks.prepend(EngineTrack::off());
    tracks.prepend(EngineTrack::automatic());
    return tracks;
}

} // namespace

TEST(TrackChoiceLists, EngineTracksBecomeListsWithAutoAndOffFirst)
{
    // Track numbers count separately per type: the video, the first audio and the first subtitle
    // are all 1, so the number alone does not identify a track.
    MpvTrack video{1, QStringLiteral("video")};
    MpvTrack english{1, QStringLiteral("audio"), QStringLiteral("eng"), QStringLiteral("English")};
    MpvTrack spanish{2, QStringLiteral("audio"), QStringLiteral("spa"), QString()};
    MpvTrack embedded{1, QStringLiteral("sub"), QStringLiteral("spa"), QStringLiteral("Forzados")};
    MpvTrack external{2, QStringLiteral("sub")};
    external.external = true;
    external.externalFilename = QStringLiteral("http://subs.example/a.srt");
    const QList<MpvTrack> tracks{video, english, spanish, embedded, external};

    const QList<EngineTrack> audio = audioList(tracks);
    ASSERT_EQ(audio.size(), 4);
    EXPECT_EQ(audio[0].id, QStringLiteral("auto"));
    EXPECT_EQ(audio[1].id, QStringLiteral("no"));
    EXPECT_EQ(audio[3], (EngineTrack{QStringLiteral("2"), QString(), QStringLiteral("spa"), 2}));

    // The source's own external subtitle keeps its address as id.
    const QList<EngineTrack> subs = subtitleList(tracks, QStringLiteral(" http://subs.example/a.srt "));
    // The address matches despite the blanks around it. The id then holds the address, and
    // engineIdOf still yields the 2 that the engine knows; without an address the id is 2 itself.
    ASSERT_EQ(subs.size(), 4);
    EXPECT_EQ(subs[3].id, QStringLiteral("http://subs.example/a.srt"));
    EXPECT_EQ(engineIdOf(subs[3]), QStringLiteral("2"));
    EXPECT_EQ(subtitleList(tracks, QString())[3].id, QStringLiteral("2"));
    // An external subtitle built from its address alone has no engine number, hence the empty id.
    EXPECT_EQ(engineIdOf(EngineTrack::externalSubtitle(QStringLiteral("http://x/y.srt"))), QString());
    EXPECT_EQ(engineIdOf(EngineTrack::off()), QStringLiteral("no"));
}

TEST(TrackChoiceRows, LabelsAndNumbersOfTheSideList)
{
    // Tracks with neither language nor title are named by their place among the real ones, so the
    // fourth is Pista 4. The off entry is left out of the audio rows, the automatic one out of the
    // subtitle rows.
    const QList<EngineTrack> audio =
        withPseudo({real(1, "", ""), real(2, " spa ", " Español "), real(3, "", "Comentarios"), real(4, "", "")});
    const QList<PlayerTrack> audioExpected{
        {QStringLiteral("auto"), QStringLiteral("Automático")}, {QStringLiteral("1"), QStringLiteral("Pista 1")},
        {QStringLiteral("2"), QStringLiteral("spa · Español")}, {QStringLiteral("3"), QStringLiteral("Comentarios")},
        {QStringLiteral("4"), QStringLiteral("Pista 4")}};
    EXPECT_EQ(audioRows(audio), audioExpected);
    EXPECT_TRUE(hasSeveralRealAudioTracks(audio));
    EXPECT_FALSE(hasSeveralRealAudioTracks(withPseudo({real(1, "eng", "")})));

    const QList<EngineTrack> subs = withPseudo({EngineTrack::externalSubtitle(QStringLiteral("http://s/x.srt")),
                                                real(1, "eng", "")});
    const QList<PlayerTrack> subsExpected{{QStringLiteral("no"), QStringLiteral("Desactivados")},
                                          {QStringLiteral("http://s/x.srt"), QStringLiteral("Pista 1")},
                                          {QStringLiteral("1"), QStringLiteral("eng")}};
    EXPECT_EQ(subtitleRows(subs), subsExpected);
    EXPECT_TRUE(hasRealSubtitles(subs));
    EXPECT_FALSE(hasRealSubtitles(withPseudo({})));
    EXPECT_EQ(subtitleRows(withPseudo({})), (QList<PlayerTrack>{{QStringLiteral("no"), QStringLiteral("Desactivados")}}));
}

TEST(TrackChoiceExternal, TheExternalSubtitleGoesBeforeTheFirstRealTrackOnce)
{
    const EngineTrack external = EngineTrack::externalSubtitle(QStringLiteral("http://s/x.srt"));
    const QList<EngineTrack> list = withPseudo({real(1, "eng", ""), real(2, "spa", "")});
    const QList<EngineTrack> inserted = withExternalSubtitle(list, external);
    ASSERT_EQ(inserted.size(), 5);
    // Position 2 is just behind the two pseudo entries; with no real track the subtitle goes last.
    EXPECT_EQ(inserted[2], external);
    EXPECT_EQ(withExternalSubtitle(inserted, external), inserted);
    EXPECT_EQ(withExternalSubtitle(withPseudo({}), external).last(), external);
    EXPECT_EQ(withExternalSubtitle(list, std::nullopt), list);
}

TEST(TrackChoiceMatching, RememberedChoicesFindTheirTrackInAnotherEpisode)
{
    // Positions count "auto" and "no": 0 and 1.
    const QList<EngineTrack> tracks =
        withPseudo({real(1, "eng", "Original"), real(2, "spa", "Latino"), real(3, "spa", "Castellano")});
    struct Case {
        const char *name;
        QList<EngineTrack> tracks;
        const char *language;
        const char *title;
        int index;
        int expected;
    };
    // In tracks, eng stands at 2 and the two spa at 3 and 4. The title Otro matches none, but the
    // track at 3 is spa, so the position holds; for ita the eng track at 2 does not fit, and
    // Latino leads to 3.
    const Case cases[] = {
        {"language and title win over the position", tracks, "spa", "Castellano", 2, 4},
        {"the position when no language was remembered", tracks, "", "", 3, 3},
        {"the position when its track has the language", tracks, "spa", "Otro", 3, 3},
        {"else the first with the title", tracks, "ita", "Latino", 2, 3},
        {"else the first with the language", withPseudo({real(1, "eng", ""), real(2, "fra", ""), real(3, "spa", "")}),
         "spa", "Castellano", 3, 4},
        {"else the position", withPseudo({real(1, "eng", ""), real(2, "fra", "")}), "spa", "Castellano", 2, 2},
        {"nothing when the position lies outside", withPseudo({real(1, "eng", "")}), "spa", "Castellano", 7, -1},
        {"nothing remembered", tracks, "", "", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchTrackIndex(c.tracks, QString::fromUtf8(c.language), QString::fromUtf8(c.title), c.index),
                  c.expected);
    }
}
