/*
 * Runs MpvPlayer on a headless engine against media from a loopback server, and checks both what
 * the player reports and what the server was asked for. Requests return futures that awaitFor
 * turns into optionals, so a test asserts that a result came before looking into it. Signals are
 * counted with spies made before the action that fires them. Engine state arrives later than the
 * calls that change it, so tests wait for a property, a signal or an answered request and do not
 * sleep for a fixed time.
 */
#include "playback/engine/mpv_player.h"
#include "platform/async/clock.h"

#include "player_test_await.h"
#include "player_test_media.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tesk {
namespace {

using testing::LoopbackMediaServer;
using testing::PlayerTestMedia;
using testing::awaitFor;
using testing::headlessConfig;

// GoogleTest makes a new fixture object for each test, so each starts with its own server and an
// empty request record. Rounds of a loop inside one test share that server, which is why some of
// them use a path of their own or count requests beforehand.
class MpvPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without the media a test
        // stops here with the reason, not later with a confusing open error.
        ASSERT_TRUE(PlayerTestMedia::instance().ready) << PlayerTestMedia::instance().error.toStdString();
    }

    // Waits until the observed property reports a value for which `accept` holds.
    static bool waitForProperty(MpvPlayer &player, const QString &name, std::function<bool(const QVariant &)> accept,
                                int timeoutMs = 8000)
    {
        // This latches: once one report has been accepted, a later value that no longer fits does
        // not undo it. A condition that holds only for a moment is therefore still caught.
        bool seen = false;
        const auto connection = QObject::connect(&player, &MpvPlayer::propertyChanged,
                                                 [&](const QString &changed, const QVariant &value) {
                                                     if (changed == name && accept(value))
                                                         seen = true;
                                                 });
        // The signal is connected before observing, and the current value is then asked for once.
        // A property that already fits and does not change again would otherwise be waited for
        // until the timeout.
        player.observe(name);
        if (accept(player.mpvPropertyWaiting(name)))
            seen = true;
        (void)QTest::qWaitFor([&] { return seen; }, timeoutMs);
        // The lambda holds references to this call's locals, so it must be disconnected before
        // they go out of scope; the player lives on and may report the property again.
        QObject::disconnect(connection);
        return seen;
    }

    static double position(const MpvPlayer &player)
    {
        return player.mpvPropertyWaiting(QStringLiteral("time-pos")).toDouble();
    }

    // Lets a second engine play the same media for `seconds` from its first frame: the
    // time in which a player that failed to hold still would have moved on, measured
    // by the engine itself however slow the machine is.
    void letAnotherEnginePlay(double seconds)
    {
        // The witness has its own engine and leaves the tested player alone. The film runs for
        // about 5 seconds, so the time asked for must stay below that. A failed assertion here
        // returns from this helper, not from the test that called it.
        MpvPlayer witness(headlessConfig());
        const auto opened = awaitFor(witness.open(server.mediaUrl(PlayerTestMedia::kPattern)));
        ASSERT_TRUE(opened && opened->ok());
        ASSERT_TRUE(waitForProperty(witness, QStringLiteral("time-pos"),
                                    [seconds](const QVariant &v) { return v.toDouble() > seconds; }));
    }

    // Waits for the engine to answer a request sent now: every request sent before
    // it has been answered and its reply delivered.
    static void waitForTheEngineToCatchUp(MpvPlayer &player)
    {
        // mpv's "ignore" command does nothing, so the round trip leaves playback, tracks and
        // properties as they were and serves purely as a marker in the order of requests.
        const auto reply = awaitFor(player.command({QStringLiteral("ignore")}));
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->ok()) << reply->errorText().toStdString();
    }

    // The files the engine was told to load (its playlist), asked after every earlier
    // request: a load sent before this call is in it.
    static QStringList filesGivenToTheEngine(const MpvPlayer &player)
    {
        // The playlist property is a list of maps, one for each entry, with the address under
        // "filename". With no entries the result is an empty list, which tests use as proof that
        // nothing was sent.
        QStringList files;
        for (const QVariant &entry : player.mpvPropertyWaiting(QStringLiteral("playlist")).toList())
            files << entry.toMap().value(QStringLiteral("filename")).toString();
        return files;
    }

    LoopbackMediaServer server;
};

// The keepOpen flag also picks how the player is made: false constructs it here, true goes through
// create(). Both ways must end with the same fixed options, and just "keep-open" differs between
// the two rounds.
TEST_F(MpvPlayerTest, EngineStartsWithoutUserConfigScriptsOrResolvers)
{
    for (const bool keepOpen : {false, true}) {
        SCOPED_TRACE(keepOpen ? "keep-open" : "unload at end");
        MpvPlayerConfig config = headlessConfig();
        config.keepOpen = keepOpen;
        config.hwdec = QStringLiteral("no");
        // Made on this thread, or started on a worker (the controllers' way).
        std::unique_ptr<MpvPlayer> made = keepOpen ? awaitFor(MpvPlayer::create(config)).value_or(nullptr)
                                                   : std::make_unique<MpvPlayer>(config);
        ASSERT_TRUE(made);
        MpvPlayer &player = *made;
        ASSERT_TRUE(player.isValid());
        const QList<std::pair<QString, QString>> expected = {
            {QStringLiteral("ytdl"), QStringLiteral("no")},
            {QStringLiteral("load-scripts"), QStringLiteral("no")},
            {QStringLiteral("config"), QStringLiteral("no")},
            {QStringLiteral("input-default-bindings"), QStringLiteral("no")},
            {QStringLiteral("input-vo-keyboard"), QStringLiteral("no")},
            {QStringLiteral("osc"), QStringLiteral("no")},
            {QStringLiteral("terminal"), QStringLiteral("no")},
            {QStringLiteral("vo"), QStringLiteral("null")},
            {QStringLiteral("ao"), QStringLiteral("null")},
            {QStringLiteral("hwdec"), QStringLiteral("no")},
            {QStringLiteral("keep-open"), keepOpen ? QStringLiteral("yes") : QStringLiteral("no")},
        };
        // Options are compared as text, so flags read as "yes" or "no" and one table can hold
        // flags and names alike.
        for (const auto &[option, value] : expected)
            EXPECT_EQ(player.mpvPropertyTextWaiting(option), value) << option.toStdString();
    }
}

TEST_F(MpvPlayerTest, PropertiesTakeEachValueKind)
{
    MpvPlayer player(headlessConfig());
    ASSERT_TRUE(player.isValid());
    struct Case {
        const char *name;
        QVariant value;
        QVariant readBack;
    };
    // The value read back has the engine's own type, not the one given. The whole number 7 for
    // "cache-secs" is expected as 7.0, the comma-separated reconnect text as a map of four keys,
    // and the header list as two elements, with the comma in "X-A: 1,2" kept.
    const QList<Case> cases = {
        {"hwdec", QStringLiteral("auto-safe"), QStringLiteral("auto-safe")},
        {"mute", true, true},
        {"volume", 55.5, 55.5},
        {"audio-delay", 0.25, 0.25},
        {"cache-secs", 7, 7.0},
        // The reconnect options of the network layer, given as one text.
        {"stream-lavf-o", QStringLiteral("reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max=5"),
         QVariantMap{{QStringLiteral("reconnect"), QStringLiteral("1")},
                     {QStringLiteral("reconnect_streamed"), QStringLiteral("1")},
                     {QStringLiteral("reconnect_on_network_error"), QStringLiteral("1")},
                     {QStringLiteral("reconnect_delay_max"), QStringLiteral("5")}}},
        {"http-header-fields", QStringList{QStringLiteral("X-A: 1,2"), QStringLiteral("X-B: 3")},
         QVariantList{QStringLiteral("X-A: 1,2"), QStringLiteral("X-B: 3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // mpv reports errors as negative numbers, so 0 or more means the value was taken.
        EXPECT_GE(player.setMpvPropertyWaiting(QString::fromUtf8(c.name), c.value), 0);
        EXPECT_EQ(player.mpvPropertyWaiting(QString::fromUtf8(c.name)), c.readBack);
    }

    const auto speed = awaitFor(player.setMpvPropertyAsync(QStringLiteral("speed"), 1.5));
    ASSERT_TRUE(speed);
    EXPECT_TRUE(speed->ok()) << speed->errorText().toStdString();
    EXPECT_EQ(player.mpvPropertyWaiting(QStringLiteral("speed")), QVariant(1.5));

    // An unknown name must fail on each road: a negative code from the waiting call, a reply that
    // is not ok from the asynchronous one, and an invalid QVariant when read.
    EXPECT_LT(player.setMpvPropertyWaiting(QStringLiteral("no-such-property"), 1), 0);
    const auto unknown = awaitFor(player.setMpvPropertyAsync(QStringLiteral("no-such-property"), 1));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->ok());
    EXPECT_FALSE(player.mpvPropertyWaiting(QStringLiteral("no-such-property")).isValid());
}

TEST_F(MpvPlayerTest, OpenFromLoopbackLoadsAndPlays)
{
    MpvPlayer player(headlessConfig());
    // The spies are made before open() so that no signal is missed. The start and load counts are
    // checked as soon as the result is in, which requires both signals to be delivered by then.
    // The playback restart may come later and is waited for.
    QSignalSpy started(&player, &MpvPlayer::startFile);
    QSignalSpy loaded(&player, &MpvPlayer::fileLoaded);
    QSignalSpy restarted(&player, &MpvPlayer::playbackRestart);

    const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, MpvOpenStatus::Loaded) << result->errorText().toStdString();
    EXPECT_FALSE(player.hasPendingOpen());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_NEAR(player.mpvPropertyWaiting(QStringLiteral("duration")).toDouble(), 5.0, 0.1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return restarted.count() >= 1; }, 5000));
    EXPECT_TRUE(waitForProperty(player, QStringLiteral("time-pos"), [](const QVariant &v) { return v.toDouble() > 1.0; }));
    EXPECT_FALSE(player.isPaused());
}

TEST_F(MpvPlayerTest, PauseResumeAndSeek)
{
    MpvPlayer player(headlessConfig());
    MpvOpenOptions paused;
    paused.startPaused = true;
    const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern), paused));
    ASSERT_TRUE(result && result->ok());
    EXPECT_TRUE(player.isPaused());
    // Had the player ignored startPaused, it would have moved on by roughly the 0.4 seconds the
    // witness plays, well over the 0.1 allowed below.
    letAnotherEnginePlay(0.4);
    EXPECT_LT(position(player), 0.1);

    player.play();
    EXPECT_FALSE(player.isPaused());
    EXPECT_TRUE(waitForProperty(player, QStringLiteral("time-pos"), [](const QVariant &v) { return v.toDouble() > 0.5; }));

    player.pause();
    // The position is noted after the engine has handled the pause. Read earlier, it could still
    // move a little and the comparison below would fail for no good reason.
    waitForTheEngineToCatchUp(player);
    const double heldAt = position(player);
    letAnotherEnginePlay(0.4);
    EXPECT_NEAR(position(player), heldAt, 0.05);

    struct SeekCase {
        double target;
        MpvSeekMode mode;
        double low, high;
    };
    // The order of the two seeks matters, as the second starts from where the first ended. From a
    // landing between 2.95 and 3.2, one second back gives 1.95 to 2.2, which fits the second range
    // of 1.9 to 2.2. The player is still paused, so the position does not drift between them.
    for (const SeekCase &c : {SeekCase{3.0, MpvSeekMode::Absolute, 2.95, 3.2},
                              SeekCase{-1.0, MpvSeekMode::Relative, 1.9, 2.2}}) {
        SCOPED_TRACE(c.target);
        // A new spy in each round keeps the restart of the first seek from counting for the
        // second. The reply answers the command, while the restart tells that playback has been
        // set up again at the new place, so the position is read after it.
        QSignalSpy restarted(&player, &MpvPlayer::playbackRestart);
        const auto reply = awaitFor(player.seek(c.target, c.mode));
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->ok()) << reply->errorText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.count() >= 1; }, 5000));
        EXPECT_GE(position(player), c.low);
        EXPECT_LE(position(player), c.high);
    }
}

TEST_F(MpvPlayerTest, TracksListLanguagesAndSwitch)
{
    MpvPlayer player(headlessConfig());
    const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
    ASSERT_TRUE(result && result->ok());

    // mpv numbers tracks separately for each type, so the list is narrowed to audio before ids 1
    // and 2 are checked; a video track may have id 1 as well.
    QList<MpvTrack> audio;
    for (const MpvTrack &track : player.tracksWaiting()) {
        if (track.type == QLatin1String("audio"))
            audio.append(track);
    }
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0].id, 1);
    EXPECT_EQ(audio[0].lang, QStringLiteral("eng"));
    EXPECT_TRUE(audio[0].selected);
    EXPECT_EQ(audio[1].id, 2);
    EXPECT_EQ(audio[1].lang, QStringLiteral("spa"));
    EXPECT_EQ(audio[1].title, QStringLiteral("Español"));
    EXPECT_FALSE(audio[1].selected);

    const auto chosen = awaitFor(player.selectAudioTrack(QStringLiteral("2")));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->ok()) << chosen->errorText().toStdString();
    // The track is chosen by the text "2", but the engine gives the id back as a number.
    EXPECT_EQ(player.mpvPropertyWaiting(QStringLiteral("aid")), QVariant(qint64(2)));
    // The track list may show the switch a little after the command is answered, so it is asked
    // again until the second audio track is marked selected, for at most 3 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The list is kept in a local so that begin() and end() belong to the same container;
            // two calls to tracksWaiting() would give iterators into two different lists.
            const auto tracks = player.tracksWaiting();
            return std::any_of(tracks.begin(), tracks.end(), [](const MpvTrack &t) {
                return t.type == QLatin1String("audio") && t.id == 2 && t.selected;
            });
        },
        3000));
    const auto off = awaitFor(player.selectAudioTrack(QStringLiteral("no")));
    ASSERT_TRUE(off && off->ok());
    EXPECT_EQ(player.mpvPropertyTextWaiting(QStringLiteral("aid")), QStringLiteral("no"));
}

TEST_F(MpvPlayerTest, ExternalSubtitleFromLoopbackIsAddedAndShown)
{
    MpvPlayer player(headlessConfig());
    const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
    ASSERT_TRUE(result && result->ok());

    const QString subtitleUrl = server.mediaUrl(PlayerTestMedia::kSubtitles);
    const auto reply = awaitFor(player.addSubtitle(subtitleUrl, QStringLiteral("Externos"), QStringLiteral("spa")));
    ASSERT_TRUE(reply);
    ASSERT_TRUE(reply->ok()) << reply->errorText().toStdString();
    // By the time the reply is ok the engine must have fetched the file, so the request is looked
    // for without waiting.
    EXPECT_FALSE(server.requestsFor("/media/subs.srt").empty());

    QList<MpvTrack> subtitles;
    for (const MpvTrack &track : player.tracksWaiting()) {
        if (track.type == QLatin1String("sub"))
            subtitles.append(track);
    }
    ASSERT_EQ(subtitles.size(), 1);
    EXPECT_TRUE(subtitles[0].external);
    EXPECT_TRUE(subtitles[0].selected);
    EXPECT_EQ(subtitles[0].lang, QStringLiteral("spa"));
    EXPECT_EQ(subtitles[0].title, QStringLiteral("Externos"));
    EXPECT_EQ(subtitles[0].externalFilename, subtitleUrl);
    // The chosen subtitle id is compared with the listed track, not with a fixed number, so this
    // ties the track list and "sid" together.
    EXPECT_EQ(player.mpvPropertyWaiting(QStringLiteral("sid")), QVariant(subtitles[0].id));
    // mpv fills "sub-text" while a subtitle is on screen, so the test plays on until the expected
    // line comes up.
    EXPECT_TRUE(waitForProperty(player, QStringLiteral("sub-text"), [](const QVariant &v) {
        return v.toString() == QString::fromUtf8(PlayerTestMedia::kSubtitleText);
    }));

    const auto off = awaitFor(player.selectSubtitleTrack(QStringLiteral("no")));
    ASSERT_TRUE(off && off->ok());
    EXPECT_EQ(player.mpvPropertyTextWaiting(QStringLiteral("sid")), QStringLiteral("no"));
}

// Streams and external subtitles over https go only to a server whose certificate the
// engine's authorities vouch for: the system's by default, or those of a file named for
// the engine. Any other server never receives a request.
TEST_F(MpvPlayerTest, HttpsStreamsAndSubtitlesReachOnlyServersWithATrustedCertificate)
{
    using testing::LoopbackServer;
    // The folder holds the authority file that the engines are pointed to, so it must outlive each
    // player made in the loop below.
    QTemporaryDir folder;
    const QString testCa = testing::writeTestCaFile(folder.path());
    ASSERT_FALSE(testCa.isEmpty());
    // A file that cannot be opened gives empty bytes, which the assertions below catch before a
    // server would hand out an empty film.
    const auto mediaFile = [](const char *name) {
        QFile file(PlayerTestMedia::instance().folder + u'/' + QString::fromUtf8(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray film = mediaFile(PlayerTestMedia::kPattern);
    const QByteArray subtitles = mediaFile(PlayerTestMedia::kSubtitles);
    ASSERT_FALSE(film.isEmpty());
    ASSERT_FALSE(subtitles.isEmpty());
    struct Case {
        const char *what;
        LoopbackServer::Tls tls;
        bool testCaNamed;
        bool trusted;
    };
    // Trust needs both halves: a certificate signed by the test CA and that CA named in the
    // config. The second row has the right signature but no named file, the third the file but a
    // self-signed certificate, and both must be refused.
    const Case cases[] = {
        {"self-signed, the system's authorities", LoopbackServer::Tls::Untrusted, false, false},
        {"signed by the test CA, the system's authorities", LoopbackServer::Tls::Trusted, false, false},
        {"self-signed, the test CA named", LoopbackServer::Tls::Untrusted, true, false},
        {"signed by the test CA, the test CA named", LoopbackServer::Tls::Trusted, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The server is declared before the player, so the player is destroyed first and does not
        // outlive the server it talks to.
        LoopbackServer https(c.tls);
        https.on("GET", QStringLiteral("/live/user/SECRETPASS/1.mkv"),
                 [film](const testing::RecordedRequest &request) {
                     return testing::Reply::ranged(request, film, "video/x-matroska");
                 });
        https.on("GET", QStringLiteral("/subs.srt"), testing::Reply::withBody(subtitles, "application/x-subrip"));
        MpvPlayerConfig config = headlessConfig();
        if (c.testCaNamed)
            config.tlsCaFile = testCa;
        MpvPlayer player(config);

        const auto opened = awaitFor(player.open(https.url(QStringLiteral("/live/user/SECRETPASS/1.mkv")).toString()));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->ok(), c.trusted) << opened->errorText().toStdString();
        if (!c.trusted) {
            // Subtitles are added to a film from a plain server.
            const auto plain = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
            // The refused open left no film loaded, so one is opened here; otherwise the subtitle
            // could fail for want of a film and the certificate check would go untested.
            ASSERT_TRUE(plain && plain->ok());
        }
        const auto added = awaitFor(player.addSubtitle(https.url(QStringLiteral("/subs.srt")).toString()));
        ASSERT_TRUE(added);
        EXPECT_EQ(added->ok(), c.trusted) << added->errorText().toStdString();
        // Each side of the comparison is a bool: for the trusted row the request lists must not be
        // empty, for the others they must be.
        EXPECT_EQ(https.requestsTo(QStringLiteral("/live/user/SECRETPASS/1.mkv")).isEmpty(), !c.trusted);
        EXPECT_EQ(https.requestsTo(QStringLiteral("/subs.srt")).isEmpty(), !c.trusted);
        if (!c.trusted) {
            // The total also catches a request to some other path, which the two lookups above
            // would miss.
            EXPECT_EQ(https.requestCount(), 0);
        }
    }
}

TEST_F(MpvPlayerTest, HeaderFieldsReachTheServerWholeAndDoNotCarryOver)
{
    MpvPlayer player(headlessConfig());
    MpvOpenOptions options;
    // The first field has commas, a semicolon and an equals sign in its value. Each would be a
    // place to split if the fields were joined into one text, so the server must see "a,b;c=d, e"
    // in one piece.
    options.httpHeaders = {
        QStringLiteral("X-Tesk-Token: a,b;c=d, e"),
        QStringLiteral("User-Agent: TeskTest/1.0 (X11; Linux, x86_64)"),
        // A line break inside a playlist's header must not start a header of its own.
        QStringLiteral("X-Split: one\r\nX-Injected: yes"),
    };
    const auto first = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern), options));
    ASSERT_TRUE(first && first->ok());

    const auto withHeaders = server.requestsFor("/media/pattern.mkv");
    ASSERT_FALSE(withHeaders.empty());
    // The engine may ask for the film more than once, and the headers must be on each request. The
    // counts are asserted before find() is dereferenced, since a missing header would give the end
    // iterator.
    for (const auto &request : withHeaders) {
        ASSERT_EQ(request.headers.count("x-tesk-token"), 1u);
        EXPECT_EQ(request.headers.find("x-tesk-token")->second, "a,b;c=d, e");
        ASSERT_EQ(request.headers.count("user-agent"), 1u);
        EXPECT_EQ(request.headers.find("user-agent")->second, "TeskTest/1.0 (X11; Linux, x86_64)");
        EXPECT_EQ(request.headers.count("x-injected"), 0u);
        EXPECT_EQ(request.headers.count("x-split"), 1u);
    }

    // The next open has its own settings: no headers, its own start, not paused.
    const auto second = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kSplit)));
    ASSERT_TRUE(second && second->ok());
    // The second open uses another file, so its requests can be told from those of the first by
    // path alone. Its User-Agent must be the engine's own again, recognised by "libmpv".
    const auto plain = server.requestsFor("/media/split.mkv");
    ASSERT_FALSE(plain.empty());
    for (const auto &request : plain) {
        EXPECT_EQ(request.headers.count("x-tesk-token"), 0u);
        ASSERT_EQ(request.headers.count("user-agent"), 1u);
        EXPECT_NE(request.headers.find("user-agent")->second.find("libmpv"), std::string::npos);
    }
}

TEST_F(MpvPlayerTest, PerOpenStartAndPauseDoNotCarryOver)
{
    MpvPlayer player(headlessConfig());
    MpvOpenOptions options;
    options.startPaused = true;
    options.startSeconds = 2.0;
    const auto first = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern), options));
    ASSERT_TRUE(first && first->ok());
    EXPECT_TRUE(player.isPaused());
    // Being paused, the film should stay at the start of 2.0 seconds, so a narrow margin of 0.1 is
    // enough.
    EXPECT_TRUE(waitForProperty(player, QStringLiteral("time-pos"),
                                [](const QVariant &v) { return v.isValid() && std::abs(v.toDouble() - 2.0) < 0.1; }));

    const auto second = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
    ASSERT_TRUE(second && second->ok());
    EXPECT_FALSE(player.isPaused());
    // A start carried over from the first open would put this at 2.0 or later. The limit is 1.0
    // and not 0 because the film is already playing when the position is read.
    EXPECT_LT(position(player), 1.0);
}

TEST_F(MpvPlayerTest, NewerOpenOrStopSupersedesOneInFlight)
{
    struct Case {
        const char *name;
        std::function<void(MpvPlayer &, LoopbackMediaServer &)> interrupt;
    };
    const QList<Case> cases = {
        {"newer open",
         [](MpvPlayer &player, LoopbackMediaServer &server) {
             const auto newer = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern)));
             ASSERT_TRUE(newer);
             EXPECT_EQ(newer->status, MpvOpenStatus::Loaded);
         }},
        {"stop",
         [](MpvPlayer &player, LoopbackMediaServer &) {
             const auto stopped = awaitFor(player.stop());
             ASSERT_TRUE(stopped);
             EXPECT_TRUE(stopped->ok());
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MpvPlayer player(headlessConfig());
        // The server is shared by the rounds, so each stalls on its own path, "/stall/1" and then
        // "/stall/2". With one path, the request of the first round would satisfy the wait of the
        // second at once.
        const std::string stallPath = "/stall/" + std::to_string(++round);
        auto older = player.open(server.url(QString::fromStdString(stallPath)));
        // The interruption must come after the engine has really asked the server; before that,
        // the older open might not be in flight yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsFor(stallPath).empty(); }, 5000));
        c.interrupt(player, server);
        // The older future is awaited last: it must finish although its server never answered, and
        // as superseded, not as failed.
        const auto result = awaitFor(std::move(older));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, MpvOpenStatus::Superseded);
    }
}

TEST_F(MpvPlayerTest, FailedOpenReportsTheEngineError)
{
    struct Case {
        const char *name;
        QString url;
    };
    // The two cases fail at different stages: in the first a server is reached but lacks the file,
    // in the second no connection is made.
    const QList<Case> cases = {
        {"missing file", server.mediaUrl("missing.mkv")},
        {"refused connection", QStringLiteral("http://127.0.0.1:1/nothing.mkv")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MpvPlayer player(headlessConfig());
        QSignalSpy ended(&player, &MpvPlayer::endFile);
        QSignalSpy logged(&player, &MpvPlayer::logMessage);
        const auto result = awaitFor(player.open(c.url));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, MpvOpenStatus::Failed);
        EXPECT_LT(result->error, 0);
        EXPECT_FALSE(result->errorText().isEmpty());
        // The failure is told twice, by the future and by the endFile signal, and both must carry
        // the same error code. The count is asserted first because at(0) on an empty spy is not
        // allowed.
        ASSERT_EQ(ended.count(), 1);
        const auto info = ended.at(0).at(0).value<MpvEndFile>();
        EXPECT_EQ(info.reason, MpvEndReason::Error);
        EXPECT_EQ(info.error, result->error);
        // The engine says why in its log, which reaches the owner as signals.
        EXPECT_GE(logged.count(), 1);
    }
}

TEST_F(MpvPlayerTest, EndOfFileUnloadsOrStaysByConfig)
{
    for (const bool keepOpen : {false, true}) {
        SCOPED_TRACE(keepOpen ? "keep-open" : "unload at end");
        MpvPlayerConfig config = headlessConfig();
        config.keepOpen = keepOpen;
        MpvPlayer player(config);
        QSignalSpy ended(&player, &MpvPlayer::endFile);
        QSignalSpy idle(&player, &MpvPlayer::idle);
        MpvOpenOptions nearTheEnd;
        // The film lasts about 5 seconds, so starting at 4.5 leaves some half a second to play
        // before the end.
        nearTheEnd.startSeconds = 4.5;
        const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern), nearTheEnd));
        ASSERT_TRUE(result && result->ok());
        idle.clear(); // the engine was idle before the open
        if (keepOpen) {
            // With keep-open the end shows just as the "eof-reached" property. The film stays
            // loaded, so neither endFile nor idle may fire and the duration can still be read.
            EXPECT_TRUE(waitForProperty(player, QStringLiteral("eof-reached"), [](const QVariant &v) { return v.toBool(); }));
            EXPECT_EQ(ended.count(), 0);
            EXPECT_EQ(idle.count(), 0);
            EXPECT_NEAR(player.mpvPropertyWaiting(QStringLiteral("duration")).toDouble(), 5.0, 0.1);
        } else {
            // The end of the file and the idle state are separate signals, so the wait goes on
            // until both have come.
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1 && idle.count() >= 1; }, 8000));
            EXPECT_EQ(ended.at(0).at(0).value<MpvEndFile>().reason, MpvEndReason::Eof);
        }
    }
}

TEST_F(MpvPlayerTest, OpensWaitWhileTheVideoOutputIsPending)
{
    // Whether the open before the held one was held too, or already went out (then
    // the engine answers its settings while the next one is held).
    for (const bool olderSent : {false, true}) {
        SCOPED_TRACE(olderSent ? "older open sent" : "older open held");
        // In the second round the server has already served this file in the first, so the count
        // is taken now and compared later instead of expecting none.
        const size_t splitRequests = server.requestsFor("/media/split.mkv").size();
        MpvPlayer player(headlessConfig());
        if (!olderSent)
            player.setVideoOutputState(MpvVideoOutputState::Pending);
        // In the held round the output is already pending here, so this open must stay in the
        // player, and its stall path would show up at the server if it leaked. In the other round
        // it goes out at once and has to be a film that can load.
        auto older = player.open(olderSent ? server.mediaUrl(PlayerTestMedia::kPattern)
                                           : server.url(QStringLiteral("/stall/held")));
        player.setVideoOutputState(MpvVideoOutputState::Pending);
        auto newer = player.open(server.mediaUrl(PlayerTestMedia::kSplit));
        // The older open must give way as soon as a newer one is made, without waiting for the
        // video output, hence the short limit of one second.
        const auto olderResult = awaitFor(std::move(older), 1000);
        ASSERT_TRUE(olderResult);
        EXPECT_EQ(olderResult->status, MpvOpenStatus::Superseded);

        EXPECT_TRUE(player.hasPendingOpen());
        // The server's count alone could be read before the engine got round to asking. The
        // playlist answer comes after earlier requests, so a load that had been sent would be in
        // it.
        EXPECT_FALSE(filesGivenToTheEngine(player).contains(server.mediaUrl(PlayerTestMedia::kSplit)));
        EXPECT_EQ(server.requestsFor("/media/split.mkv").size(), splitRequests);

        // Ready is what lets the held open go, and its future then completes like that of an
        // ordinary open.
        player.setVideoOutputState(MpvVideoOutputState::Ready);
        const auto newerResult = awaitFor(std::move(newer));
        ASSERT_TRUE(newerResult);
        EXPECT_EQ(newerResult->status, MpvOpenStatus::Loaded) << newerResult->errorText().toStdString();
        // A superseded held open never reached the engine.
        EXPECT_TRUE(server.requestsFor("/stall/held").empty());
    }
}

TEST_F(MpvPlayerTest, ObservedValuesFollowTheEngineWithoutAskingIt)
{
    MpvPlayer player(headlessConfig());
    EXPECT_FALSE(player.observedValue(QStringLiteral("time-pos")).isValid()); // not observed
    player.observe(QStringLiteral("time-pos"));
    MpvOpenOptions paused;
    paused.startPaused = true;
    paused.startSeconds = 2.0;
    const auto result = awaitFor(player.open(server.mediaUrl(PlayerTestMedia::kPattern), paused));
    ASSERT_TRUE(result && result->ok());
    // No observe() call for "pause" is made here, yet its value is expected, so the player has to
    // follow that property by itself. The values are polled because the engine's reports come in
    // while events are processed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return player.observedValue(QStringLiteral("pause")).toBool()
                   && std::abs(player.observedValue(QStringLiteral("time-pos")).toDouble() - 2.0) < 0.1;
        },
        5000));

    player.play(); // known at once, before the engine reports it
    EXPECT_FALSE(player.observedValue(QStringLiteral("pause")).toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.observedValue(QStringLiteral("time-pos")).toDouble() > 2.5; }, 5000));
    player.pause();
    EXPECT_TRUE(player.observedValue(QStringLiteral("pause")).toBool());
    waitForTheEngineToCatchUp(player); // its reports from before the pause are in
    // Reports sent before the pause may still say "playing"; once they are all in, the value set
    // by pause() must have survived them.
    EXPECT_TRUE(player.observedValue(QStringLiteral("pause")).toBool());
    EXPECT_NEAR(player.observedValue(QStringLiteral("time-pos")).toDouble(), position(player), 0.05);

    player.unobserve(QStringLiteral("time-pos"));
    // Unobserving drops the stored value too, so a caller gets nothing rather than a position that
    // no longer moves.
    EXPECT_FALSE(player.observedValue(QStringLiteral("time-pos")).isValid());

    // A track choice is known at once, and the engine's earlier reports do not
    // overwrite it.
    player.observe(QStringLiteral("aid"));
    // The first track has to be reported before the second is chosen; otherwise this report could
    // still be on its way and the checks below would start from an unknown state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.observedValue(QStringLiteral("aid")).toString() == QStringLiteral("1"); }, 5000));
    // The future is kept and not awaited yet, so the next line sees the value before events are
    // processed for the reply.
    auto choosing = player.selectAudioTrack(QStringLiteral("2"));
    EXPECT_EQ(player.observedValue(QStringLiteral("aid")).toString(), QStringLiteral("2"));
    const auto chosen = awaitFor(std::move(choosing));
    ASSERT_TRUE(chosen && chosen->ok());
    waitForTheEngineToCatchUp(player);
    EXPECT_EQ(player.observedValue(QStringLiteral("aid")).toString(), QStringLiteral("2"));
    EXPECT_EQ(player.mpvPropertyTextWaiting(QStringLiteral("aid")), QStringLiteral("2"));

    // The engine reports "no" as a flag.
    const auto off = awaitFor(player.selectAudioTrack(QStringLiteral("no")));
    ASSERT_TRUE(off && off->ok());
    // idText gives one text form for the shapes a track id can take: the flag for off becomes
    // "no", the number 3 becomes "3", a text such as "auto" stays as it is, and an invalid value
    // gives an empty text.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return MpvTrack::idText(player.observedValue(QStringLiteral("aid"))) == QStringLiteral("no"); }, 2000));
    EXPECT_EQ(MpvTrack::idText(QVariant(qint64(3))), QStringLiteral("3"));
    EXPECT_EQ(MpvTrack::idText(QStringLiteral("auto")), QStringLiteral("auto"));
    EXPECT_EQ(MpvTrack::idText(QVariant()), QString());
}

TEST_F(MpvPlayerTest, HeldOpenGoesOutWhenTheVideoOutputNeverGetsReady)
{
    // The manual clock comes before the player, so it is in place when the player is made and is
    // taken away after the player is gone.
    ScopedManualClock clock;
    MpvPlayer player(headlessConfig());
    player.setVideoOutputState(MpvVideoOutputState::Pending);
    auto open = player.open(server.mediaUrl(PlayerTestMedia::kSplit));

    // One millisecond short of the limit the open must still be held; the single millisecond below
    // then reaches the limit exactly, which pins the wait from both sides.
    clock->advance(MpvPlayer::kVideoOutputWaitMs - 1); // a timer that falls due runs inside advance()
    EXPECT_TRUE(filesGivenToTheEngine(player).isEmpty());
    EXPECT_TRUE(server.requestsFor("/media/split.mkv").empty());

    clock->advance(1);
    const auto result = awaitFor(std::move(open));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, MpvOpenStatus::Loaded);
}

TEST_F(MpvPlayerTest, DestroyDuringAStalledOpenReturnsAtOnce)
{
    auto player = std::make_unique<MpvPlayer>(headlessConfig());
    auto open = player->open(server.url(QStringLiteral("/stall/destroy")));
    // The player is destroyed only after the server has the request, so the engine is truly busy
    // with a stalled load at that moment.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsFor("/stall/destroy").empty(); }, 5000));

    player.reset(); // how long this takes is measured by bench/player_bench

    // The future outlives its player and must still be answered, here within a second, as closed.
    // A caller waiting on it is not left hanging.
    const auto result = awaitFor(std::move(open), 1000);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, MpvOpenStatus::Closed);
    // The core goes in the background even though the server still holds the request.
    EXPECT_TRUE(MpvEngine::waitForReleases(std::chrono::seconds(10)));
}

} // namespace
} // namespace tesk
