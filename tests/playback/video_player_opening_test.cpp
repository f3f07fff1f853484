// Opening a source: the address allow-list, the engine's set-up, the two user agents
// and the error texts when nothing opens. Real engine, loopback server, system clock.
#include "player_test_harness.h"

#include "platform/i18n/app_strings.h"
#include "playback/engine/player_error_messages.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// The expected texts are Spanish, and the locale is shared by the whole process, so each test sets
// it and puts English back afterwards. A fatal failure in SetUp skips the test body.
struct OpeningTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
    }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }
    PlayerHarness harness;
};

// Whether the engine, once it has carried out every seek asked of it so far, stands
// below `limit`. A seek of no distance goes to the engine after whatever the
// controller sent: the engine merges it into a seek still queued (landing where that
// one would) and reports the restart of playback only once all of them are done.
bool seeksAfterwardLandBelow(VodPlayerController &player, std::chrono::milliseconds limit)
{
    MpvPlayer *engine = player.player();
    if (!engine)
        return false;
    int restarts = 0;
    // Counting starts before the seek goes out, or a quick restart could be missed. The lambda
    // refers to a local, so the connection is cut before either return that follows.
    const QMetaObject::Connection counting =
            QObject::connect(engine, &MpvPlayer::playbackRestart, [&restarts] { ++restarts; });
    const bool sent = tesk::testing::waitFor(engine->seek(0.0, MpvSeekMode::Relative)).ok();
    const bool restarted = sent && waitUntil([&] { return restarts > 0; });
    QObject::disconnect(counting);
    if (!restarted)
        return false;
    // The engine gives seconds and the limit is in milliseconds: 57.5 becomes 57500, which is
    // below a limit of 58 s.
    const double seconds = engine->mpvPropertyWaiting(QStringLiteral("time-pos")).toDouble();
    return seconds * 1000.0 < double(limit.count());
}

} // namespace

TEST_F(OpeningTest, PlaysWithTheEngineSetUpForAPlainPlayer)
{
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(player.initPlayer(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Film"))));
    ASSERT_EQ(player.state(), PlaybackState::playing) << player.errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(player.hasStarted());
    ASSERT_NE(player.player(), nullptr);
    MpvPlayer &engine = *player.player();
    // With these off mpv reads no configuration files, loads no scripts of the user's, takes no
    // default key bindings and draws no controls, so a local mpv set-up cannot alter playback.
    for (const char *name : {"ytdl", "load-scripts", "config", "input-default-bindings", "input-vo-keyboard", "osc", "terminal"})
        EXPECT_EQ(engine.mpvPropertyTextWaiting(QString::fromLatin1(name)), QStringLiteral("no")) << name;
    // With keep-open mpv holds the last frame at the end of a file instead of unloading it.
    EXPECT_EQ(engine.mpvPropertyTextWaiting(QStringLiteral("keep-open")), QStringLiteral("yes"));
    // This is the value when no decoder choice is stored; a stored software choice gives no
    // instead.
    EXPECT_EQ(engine.mpvPropertyTextWaiting(QStringLiteral("hwdec")), QStringLiteral("auto-safe"));
    // FFmpeg then reconnects even on streams that cannot seek.
    EXPECT_TRUE(engine.mpvPropertyTextWaiting(QStringLiteral("stream-lavf-o")).contains(QStringLiteral("reconnect_streamed=1")));
    EXPECT_TRUE(waitUntil([&] { return player.position().count() > 300; }));
    EXPECT_EQ(player.resolutionLabel(), QStringLiteral("160x120"));
}

TEST_F(OpeningTest, AddressesOutsideTheAllowListNeverReachTheEngine)
{
    VodPlayerController &player = harness.make();
    // The httpx address would pass a look at its first four letters, so the whole scheme has to
    // match. The last entry is nothing but blanks and ends in the same error.
    for (const char *url : {"httpx://127.0.0.1/film.mkv", "ftp://127.0.0.1/film.mkv", "file:///etc/passwd",
                            "lavfi://testsrc", "  "}) {
        SCOPED_TRACE(url);
        PlayableSource source;
        source.url = QString::fromUtf8(url);
        source.title = QStringLiteral("x");
        tesk::testing::waitFor(player.initPlayer(source));
        EXPECT_EQ(player.state(), PlaybackState::error);
        EXPECT_EQ(player.errorMessage(), QStringLiteral("No hay un enlace reproducible para este contenido."));
        EXPECT_EQ(player.player(), nullptr);
    }
    PlayableSource station;
    station.url = QStringLiteral("ftp://radio.example/stream");
    station.isRadio = true;
    tesk::testing::waitFor(player.initPlayer(station));
    EXPECT_EQ(player.errorMessage(), QStringLiteral("Esta estación no tiene un enlace reproducible."));
}

TEST_F(OpeningTest, ARefusedBrowserAgentIsRetriedAsTheMediaPlayerAgent)
{
    // The answer depends on the agent: the first attempt gets 403, and only a request naming VLC
    // gets the film.
    harness.server.on("GET", QStringLiteral("/vlc-only/film.mkv"), [](const RecordedRequest &request) {
        if (!request.header("User-Agent").contains("VLC"))
            return Reply::statusOnly(403);
        return filmReply();
    });
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(
        player.initPlayer(harness.sourceAt(QStringLiteral("/vlc-only/film.mkv"), QStringLiteral("Film"))));
    EXPECT_EQ(player.state(), PlaybackState::playing);

    const QList<RecordedRequest> requests = harness.server.requestsTo(QStringLiteral("/vlc-only/film.mkv"));
    // One opening may take several requests, so the count has just a lower bound and the agents
    // are compared at the two ends.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.first().header("User-Agent"), PlayableSource::defaultUserAgent().toUtf8());
    EXPECT_EQ(requests.last().header("User-Agent"), QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
    // Changing the agent must leave this header alone: the Referer is there on the refused attempt
    // as well as the accepted one.
    for (const RecordedRequest &request : requests)
        EXPECT_EQ(request.header("Referer"), QByteArray("http://127.0.0.1/"));
}

TEST_F(OpeningTest, WhenNothingOpensTheTextTellsServerDownFromOffline)
{
    harness.server.on("GET", QStringLiteral("/gone.ts"), Reply::statusOnly(404));
    struct Case {
        bool online;
        bool live;
        QString text;
    };
    // Being offline outweighs the kind of source: the last case is a live channel too, yet gets
    // the connection text and not the channel one.
    const Case cases[] = {
        {true, false, QStringLiteral("El servidor no responde.\nPuede estar caído o el contenido ya no está disponible.")},
        {true, true, QStringLiteral("El canal no responde.\nEl servidor de tu proveedor puede estar caído.")},
        {false, true, QStringLiteral("Sin conexión a internet.\nComprueba tu red y vuelve a intentarlo.")},
    };
    // One controller serves all the cases, so each opening after the first starts from the error
    // the one before left.
    VodPlayerController &player = harness.make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Otherwise the last request seen could belong to the case before.
        harness.server.clearRequests();
        harness.network.online = c.online;
        PlayableSource source = harness.sourceAt(QStringLiteral("/gone.ts"), QStringLiteral("Gone"));
        source.isLive = c.live;
        tesk::testing::waitFor(player.initPlayer(source));
        EXPECT_EQ(player.state(), PlaybackState::error);
        EXPECT_EQ(player.errorMessage(), c.text);
        EXPECT_FALSE(player.hasStarted());
        // Both user agents were tried.
        const auto requests = harness.server.requestsTo(QStringLiteral("/gone.ts"));
        ASSERT_FALSE(requests.isEmpty());
        EXPECT_EQ(requests.last().header("User-Agent"), QByteArray("VLC/3.0.9 LibVLC/3.0.9"));
    }
}

// A panel's stream address carries the user's name and password: over https it goes
// only to a server whose certificate the system's authorities vouch for. A server they
// do not never receives the request line, and the player says the channel does not
// answer. (Which servers the engine trusts: MpvPlayerTest.)
TEST_F(OpeningTest, AnHttpsStreamFromAServerTheSystemDoesNotTrustIsNeverAsked)
{
    // This server is separate from the harness's own and does have an answer ready, so accepting
    // its certificate would end in playback and not in the error.
    LoopbackServer server(LoopbackServer::Tls::Untrusted);
    const QString path = QStringLiteral("/live/user/SECRETPASS/1.ts");
    server.on("GET", path, transportStreamReply());
    VodPlayerController &player = harness.make();
    PlayableSource channel;
    channel.url = server.url(path).toString();
    channel.title = QStringLiteral("Canal 1");
    channel.headers = PlayableSource::headersFromAttributes(channel.url);
    channel.isLive = true;
    tesk::testing::waitFor(player.initPlayer(channel));
    EXPECT_EQ(player.state(), PlaybackState::error);
    EXPECT_EQ(player.errorMessage(), QStringLiteral("El canal no responde.\nEl servidor de tu proveedor puede estar caído."));
    // The text is the one a dead server gives too, so the count of zero is what shows that the
    // address was not sent.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(OpeningTest, TheStoredDecoderChoiceAndTheAudioDelayReachTheEngine)
{
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    harness.preferences.setString(QStringLiteral("tesk_decoder_preference"), QStringLiteral("software"));
    VodPlayerController &player = harness.make();
    // A delay set with no engine running is dropped, so the value stays 0.
    player.setAudioDelay(0.5); // nothing to delay before playback
    EXPECT_EQ(player.audioDelay(), 0.0);
    tesk::testing::waitFor(player.loadDecoderPreference());
    EXPECT_EQ(player.decoderPreference(), DecoderPreference::software);
    tesk::testing::waitFor(player.initPlayer(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Film"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    EXPECT_EQ(player.player()->mpvPropertyTextWaiting(QStringLiteral("hwdec")), QStringLiteral("no"));

    // The delay is rounded to hundredths of a second: 0.125 becomes 0.13, which the engine reports
    // with six decimals.
    player.setAudioDelay(0.125);
    EXPECT_DOUBLE_EQ(player.audioDelay(), 0.13);
    // Sent without waiting for the engine.
    EXPECT_TRUE(waitUntil(
        [&] { return player.player()->mpvPropertyTextWaiting(QStringLiteral("audio-delay")) == QStringLiteral("0.130000"); },
        2'000));
    player.setAspectRatio(AspectRatioMode::crop);
    EXPECT_EQ(player.aspectMode(), AspectRatioMode::crop);
}

TEST_F(OpeningTest, SeekingAndSkippingFollowTheKindOfSource)
{
    using namespace std::chrono_literals;
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    PlayableSource film = harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Film"));
    tesk::testing::waitFor(player.initPlayer(film.copyWith(true, 0ms)));
    tesk::testing::waitFor(player.seek(40s));
    EXPECT_TRUE(waitUntil([&] { return player.position() >= 40s; }));
    tesk::testing::waitFor(player.skipBackward());
    // The film keeps running meanwhile, so the bounds are loose: below 35 s after leaving 40, and
    // at least 9 s on after the skip forward.
    EXPECT_TRUE(waitUntil([&] { return player.position() < 35s; }));
    const auto before = player.position();
    tesk::testing::waitFor(player.skipForward());
    EXPECT_TRUE(waitUntil([&] { return player.position() >= before + 9s; }));
    // Past the end: nothing. Held still, the position moves only by seeking.
    tesk::testing::waitFor(player.seek(55s));
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 55s; }));
    player.pause();
    // From 55 s a skip of at least 9 would aim at 64 or later. Staying below 58 shows that it was
    // ignored and not shortened to the end of the film.
    tesk::testing::waitFor(player.skipForward());
    EXPECT_TRUE(seeksAfterwardLandBelow(player, 58s));

    // The same address is opened again with just the live mark changed, so that mark alone
    // decides. A seek that got through would land near 40 s, far above the limit of 5.
    PlayableSource channel = film;
    channel.isLive = true;
    tesk::testing::waitFor(player.switchSource(channel));
    player.pause();
    tesk::testing::waitFor(player.seek(40s));
    EXPECT_TRUE(seeksAfterwardLandBelow(player, 5s)); // live channels are not sought
}

TEST_F(OpeningTest, AnOpeningOvertakenByANewerSourceLeavesItAlone)
{
    // The first source is refused only after the second one is on its way: the
    // first opening must not touch the second (no error shown, no retry of its own
    // in the newer engine).
    harness.server.on("GET", QStringLiteral("/late-refusal.mkv"),
                      Reply::statusOnly(403).delayed(std::chrono::milliseconds(300)));
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    // An error shown for a moment and then replaced would escape a look at the final state, so the
    // state is noted at every change signal.
    QList<PlaybackState> states;
    QObject::connect(&player, &VodPlayerController::changed, [&] {
        states.append(player.state());
        // The text after the check is built only when the check fails, which is when there is a
        // message to read.
        EXPECT_FALSE(player.errorMessage().has_value()) << player.errorMessage()->toStdString();
    });

    // The opening is not awaited here; its result is kept and awaited after the switch, since an
    // overtaken opening must still finish.
    auto first = player.initPlayer(harness.sourceAt(QStringLiteral("/late-refusal.mkv"), QStringLiteral("First")));
    // Both waits come before the switch: the request must have reached the server and the first
    // engine must exist, or there would be no opening under way to overtake.
    ASSERT_TRUE(harness.server.waitForRequests(1));
    ASSERT_TRUE(waitUntil([&] { return player.player() != nullptr; }));
    const QPointer<MpvPlayer> firstEngine = player.player();
    tesk::testing::waitFor(player.switchSource(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Second"))));
    tesk::testing::waitFor(std::move(first));
    EXPECT_EQ(player.state(), PlaybackState::playing);
    EXPECT_FALSE(states.contains(PlaybackState::error));
    EXPECT_EQ(player.source()->title, QStringLiteral("Second"));
    // The first engine goes only once its open has ended, refusal included: by then
    // nothing of the first opening is left to touch the second.
    ASSERT_TRUE(waitUntil([&] { return firstEngine.isNull(); }));
    ASSERT_TRUE(deliverPostedEvents());
    EXPECT_EQ(player.state(), PlaybackState::playing);
    EXPECT_FALSE(states.contains(PlaybackState::error));
    // One request means the refusal did not lead to a second try with the other agent.
    EXPECT_EQ(harness.server.requestsTo(QStringLiteral("/late-refusal.mkv")).size(), 1);
}

TEST_F(OpeningTest, AnUnplayableNextSourceStopsThePreviousStream)
{
    harness.server.on("GET", QStringLiteral("/film.mkv"), filmReply());
    VodPlayerController &player = harness.make();
    tesk::testing::waitFor(player.initPlayer(harness.sourceAt(QStringLiteral("/film.mkv"), QStringLiteral("Film"))));
    ASSERT_EQ(player.state(), PlaybackState::playing);
    QPointer<MpvPlayer> previous = player.player();
    ASSERT_TRUE(previous);

    PlayableSource broken;
    broken.url = QStringLiteral("ftp://127.0.0.1/next.mkv");
    broken.title = QStringLiteral("Next");
    // The refused address gets no engine, but the switch must still let go of the one before: the
    // controller has given it up by the time the switch ends, while its destruction may take up to
    // 2 s more.
    tesk::testing::waitFor(player.switchSource(broken));
    EXPECT_EQ(player.state(), PlaybackState::error);
    EXPECT_EQ(player.errorMessage(), QStringLiteral("No hay un enlace reproducible para este contenido."));
    EXPECT_EQ(player.player(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return previous.isNull(); }, 2'000));
}
