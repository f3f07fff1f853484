// Audio and subtitle choice against the real engine: a film with two audio tracks
// and an external subtitle file, both from a loopback server; the system clock.
#include "player_test_harness.h"

#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

struct TracksTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
        harness.server.on("GET", QStringLiteral("/subs.srt"),
                          Reply::withBody(PlaybackFixtures::instance().subtitles, "application/x-subrip"));
        LogCapture::clear();
    }

    PlayableSource film(const QString &title) { return harness.sourceAt(QStringLiteral("/film.mkv"), title); }
    PlayableSource episode(const QString &series, int number)
    {
        PlayableSource source = film(series + QStringLiteral(" E") + QString::number(number));
        source.seriesTitle = series;
        source.season = 1;
        source.episode = number;
        source.subtitleUrl = harness.server.url(QStringLiteral("/subs.srt")).toString();
        return source;
    }

    // Opens `source` (from the start) and waits until its tracks are known and any
    // remembered choice is applied.
    VodPlayerController &open(const PlayableSource &source)
    {
        VodPlayerController &player = harness.controller();
        tesk::testing::waitFor(player.switchSource(source.copyWith(true, std::chrono::milliseconds(0))));
        EXPECT_EQ(player.state(), PlaybackState::playing);
        EXPECT_TRUE(waitUntil([&] { return trackchoice::realTrackCount(player.audioTrackList()) == 2; }));
        return player;
    }

    QString engineAudio() { return harness.controller().player()->mpvPropertyTextWaiting(QStringLiteral("aid")); }
    QString engineSubtitle() { return harness.controller().player()->mpvPropertyTextWaiting(QStringLiteral("sid")); }

    PlayerHarness harness;
};

QStringList rowIds(const QList<PlayerTrack> &rows)
{
    QStringList ids;
    for (const PlayerTrack &row : rows)
        ids.append(row.id);
    return ids;
}

} // namespace

TEST_F(TracksTest, AnAudioChoiceReturnsWithItsTitleItsSeriesAndAsTheDefault)
{
    harness.make();
    // Title A is an episode of a series.
    VodPlayerController &player = open(episode(QStringLiteral("Serie X"), 1));
    const QList<PlayerTrack> rows{{QStringLiteral("auto"), QStringLiteral("Automático")},
                                  {QStringLiteral("1"), QStringLiteral("eng · English")},
                                  {QStringLiteral("2"), QStringLiteral("spa · Español")}};
    EXPECT_EQ(player.audioTracks(), rows);
    EXPECT_TRUE(player.hasMultipleAudioTracks());
    EXPECT_EQ(engineAudio(), QStringLiteral("1"));

    tesk::testing::waitFor(player.selectAudioTrack(QStringLiteral("2")));
    EXPECT_EQ(player.currentAudioId(), QStringLiteral("2"));
    EXPECT_TRUE(waitUntil([&] { return engineAudio() == QStringLiteral("2"); }));
    const LanguagePref remembered{QStringLiteral("spa"), QStringLiteral("Español"), 3, QString(), QString(), -1};
    EXPECT_EQ(harness.languages.resolve(QStringLiteral("series:serie x")), remembered);

    // A title never played takes the last choice as its default; choosing English
    // there makes English the default from now on.
    open(film(QStringLiteral("Title B")));
    EXPECT_TRUE(waitUntil([&] { return engineAudio() == QStringLiteral("2"); }));
    tesk::testing::waitFor(player.selectAudioTrack(QStringLiteral("1")));
    EXPECT_EQ(harness.languages.global().audioIndex, 2);

    // Title A and another episode of its series (written differently) keep Spanish.
    open(episode(QStringLiteral("Serie X"), 1));
    EXPECT_TRUE(waitUntil([&] { return engineAudio() == QStringLiteral("2"); }));
    EXPECT_EQ(player.currentAudioId(), QStringLiteral("2"));
    LogCapture::clear();
    open(episode(QStringLiteral("  serie  X "), 2));
    EXPECT_TRUE(waitUntil([&] { return engineAudio() == QStringLiteral("2"); }));
    EXPECT_EQ(player.currentAudioId(), QStringLiteral("2"));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("LANG apply audio idx=3 title=\"Español\"")).size(), 1);

    // Title B keeps its own English.
    open(film(QStringLiteral("Title B")));
    EXPECT_TRUE(waitUntil([&] { return engineAudio() == QStringLiteral("1"); }));
}

TEST_F(TracksTest, SubtitlesRememberedAsOffListTheExternalFileWithoutUsingIt)
{
    harness.make();
    const PlayableSource first = episode(QStringLiteral("Serie S"), 1);
    VodPlayerController &player = open(first);
    // Without a remembered choice the external file is loaded and used, and listed once.
    ASSERT_TRUE(waitUntil([&] { return player.currentSubtitleId() == first.subtitleUrl; }));
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/subs.srt")).size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !engineSubtitle().isEmpty() && engineSubtitle() != QStringLiteral("no"); }));
    // The engine may name the loaded file after its path, so only the ids are compared.
    EXPECT_EQ(rowIds(player.subtitleTracks()), (QStringList{QStringLiteral("no"), first.subtitleUrl}));

    tesk::testing::waitFor(player.selectSubtitleTrack(QStringLiteral("no")));
    EXPECT_EQ(engineSubtitle(), QStringLiteral("no"));
    EXPECT_EQ(harness.languages.resolve(QStringLiteral("series:serie s")).subLang, QStringLiteral("no"));

    const PlayableSource second = episode(QStringLiteral("Serie S"), 2);
    open(second);
    EXPECT_EQ(player.subtitleTracks(),
              (QList<PlayerTrack>{{QStringLiteral("no"), QStringLiteral("Desactivados")},
                                  {second.subtitleUrl, QStringLiteral("Pista 1")}}));
    EXPECT_EQ(player.currentSubtitleId(), QStringLiteral("no"));
    EXPECT_EQ(engineSubtitle(), QStringLiteral("no"));
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/subs.srt")).size(), 1); // offered, not loaded
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("SUB externo disponible (desactivado por preferencia)")).size(),
              1);

    // Choosing it now loads it.
    tesk::testing::waitFor(player.selectSubtitleTrack(second.subtitleUrl));
    EXPECT_EQ(player.currentSubtitleId(), second.subtitleUrl);
    EXPECT_TRUE(waitUntil([&] { return engineSubtitle() != QStringLiteral("no"); }));
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/subs.srt")).size(), 2);
}

TEST_F(TracksTest, ExternalSubtitlesOutsideTheAllowListAreNotLoaded)
{
    harness.make();
    PlayableSource source = film(QStringLiteral("Peli"));
    source.subtitleUrl = QStringLiteral("file:///etc/passwd");
    VodPlayerController &player = open(source);
    EXPECT_FALSE(player.externalSubtitle().has_value());
    EXPECT_FALSE(player.hasSubtitles());
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("SUB externo rechazado url=")).size(), 1);
}

TEST_F(TracksTest, LiveChannelsNeitherApplyNorRememberChoices)
{
    harness.make();
    const LanguagePref spanish{QStringLiteral("spa"), QString(), 3, QString(), QString(), -1};
    tesk::testing::waitFor(harness.languages.saveForContent(QStringLiteral("movie:x"), spanish));
    PlayableSource channel = film(QStringLiteral("Canal"));
    channel.isLive = true;
    VodPlayerController &player = open(channel);
    EXPECT_TRUE(player.languageKey().isEmpty());
    EXPECT_EQ(engineAudio(), QStringLiteral("1")); // the global choice is not applied
    tesk::testing::waitFor(player.selectAudioTrack(QStringLiteral("1")));
    EXPECT_EQ(engineAudio(), QStringLiteral("1"));
    EXPECT_EQ(harness.languages.global(), spanish); // nothing saved
}
