#include "content/models/playable_source.h"

#include "platform/containers/ordered_map.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tesk;
using namespace std::chrono_literals;

namespace {

std::string stdString(const QString &text)
{
    return text.toStdString();
}

M3UEntry entryIn(ContentSection section)
{
    M3UEntry entry;
    entry.name = QStringLiteral("Dark");
    entry.url = QStringLiteral("http://user:pw@Tv.Example.com:8080/series/u/p/7.mkv?token=1");
    entry.group = QStringLiteral("Series DE");
    entry.section = section;
    entry.seriesTitle = QStringLiteral("Dark");
    entry.season = 1;
    entry.episode = 2;
    entry.subtitle = QStringLiteral("http://subs.example.com/7.srt");
    return entry;
}

} // namespace

TEST(PlayableSourceReferer, OnlySchemeAndHostReachTheReferer)
{
    struct Case {
        const char *url;
        const char *referer; // nullptr: no header at all
    };
    const Case cases[] = {
        {"http://user:pass@Example.COM:8080/live/user/pass/1.ts?token=x#f", "http://example.com/"},
        {"HTTPS://cdn.example.com/a.m3u8", "https://cdn.example.com/"},
        {"rtmp://media.example.com:1935/app/stream", "rtmp://media.example.com/"},
        {"http://[::1]:8000/x.ts", "http://[::1]/"},
        {"/relative/path.ts", nullptr},
        {"just some text", nullptr},
        {"", nullptr},
        {"file:///home/u/video.mkv", nullptr},
        {"http://host:99999/x", nullptr}, // port out of range: does not parse
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const HttpHeaders headers = PlayableSource::headersFromAttributes(QString::fromUtf8(c.url));
        if (!c.referer) {
            EXPECT_TRUE(headers.isEmpty());
            continue;
        }
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(stdString(headers.value(QStringLiteral("Referer"))), c.referer);
    }
}

TEST(PlayableSourceUserAgent, AnExistingUserAgentInAnyCaseWins)
{
    const HttpHeaders own{{QStringLiteral("USER-agent"), QStringLiteral("Mine/1.0")},
                          {QStringLiteral("Referer"), QStringLiteral("http://a/")}};
    // Neither the default nor the alternative replaces or joins the provider's own.
    for (const QString &ua : {PlayableSource::defaultUserAgent(), PlayableSource::alternativeUserAgent()}) {
        const HttpHeaders out = PlayableSource::withUserAgent(own, ua);
        EXPECT_EQ(out, own);
        EXPECT_TRUE(out.isSharedWith(own)); // the same map, not a copy
    }

    const HttpHeaders referer{{QStringLiteral("Referer"), QStringLiteral("http://a/")}};
    const HttpHeaders withDefault = PlayableSource::withUserAgent(referer);
    EXPECT_EQ(stdString(withDefault.value(QStringLiteral("User-Agent"))),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 "
              "Safari/537.36");
    EXPECT_EQ(stdString(withDefault.value(QStringLiteral("Referer"))), "http://a/");
    EXPECT_FALSE(referer.contains(QStringLiteral("User-Agent"))); // the input is left alone

    const HttpHeaders withAlternative =
        PlayableSource::withUserAgent(HttpHeaders{}, PlayableSource::alternativeUserAgent());
    EXPECT_EQ(stdString(withAlternative.value(QStringLiteral("User-Agent"))), "VLC/3.0.9 LibVLC/3.0.9");
}

TEST(PlayableSourceResolveUrl, StreamUrlThenUrlThenEmpty)
{
    struct Case {
        const char *streamUrl; // nullptr: key missing
        const char *url;
        const char *expected;
    };
    const Case cases[] = {
        {"  http://a/stream  ", " http://a/url ", "http://a/stream"},
        {"   ", "  http://a/url  ", "http://a/url"},
        {nullptr, "\thttp://a/url\n", "http://a/url"},
        {"", nullptr, ""},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.streamUrl ? c.streamUrl : "<none>") + " / " + (c.url ? c.url : "<none>"));
        QMap<QString, QString> map;
        QHash<QString, QString> hash;
        OrderedMap<QString, QString> ordered;
        if (c.streamUrl) {
            map.insert(QStringLiteral("stream-url"), QString::fromUtf8(c.streamUrl));
            hash.insert(QStringLiteral("stream-url"), QString::fromUtf8(c.streamUrl));
            ordered.insert(QStringLiteral("stream-url"), QString::fromUtf8(c.streamUrl));
        }
        if (c.url) {
            map.insert(QStringLiteral("url"), QString::fromUtf8(c.url));
            hash.insert(QStringLiteral("url"), QString::fromUtf8(c.url));
            ordered.insert(QStringLiteral("url"), QString::fromUtf8(c.url));
        }
        EXPECT_EQ(stdString(PlayableSource::resolveUrl(map)), c.expected);
        EXPECT_EQ(stdString(PlayableSource::resolveUrl(hash)), c.expected);
        EXPECT_EQ(stdString(PlayableSource::resolveUrl(ordered)), c.expected);
    }
}

TEST(PlayableSourceFromEntry, CarriesTheEntryAndItsSectionKind)
{
    const PlayableSource episode = PlayableSource::fromM3UEntry(entryIn(ContentSection::series));
    EXPECT_EQ(stdString(episode.url), "http://user:pw@Tv.Example.com:8080/series/u/p/7.mkv?token=1");
    EXPECT_EQ(stdString(episode.title), "Dark");
    EXPECT_EQ(episode.groupTitle, QStringLiteral("Series DE"));
    EXPECT_EQ(stdString(episode.headers.value(QStringLiteral("Referer"))), "http://tv.example.com/");
    EXPECT_FALSE(episode.headers.contains(QStringLiteral("User-Agent")));
    EXPECT_EQ(episode.season, 1);
    EXPECT_EQ(episode.episode, 2);
    EXPECT_EQ(episode.seriesTitle, QStringLiteral("Dark"));
    EXPECT_EQ(stdString(episode.subtitleUrl), "http://subs.example.com/7.srt");
    EXPECT_FALSE(episode.hasStartPosition);
    EXPECT_EQ(episode.startPosition, 0ms);

    struct Kind {
        ContentSection section;
        bool isLive;
        bool isRadio;
    };
    const Kind kinds[] = {
        {ContentSection::live, true, false},   {ContentSection::channels247, true, false},
        {ContentSection::radio, false, true},  {ContentSection::movies, false, false},
        {ContentSection::series, false, false},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(stdString(contentSectionName(k.section)));
        const PlayableSource source = PlayableSource::fromM3UEntry(entryIn(k.section));
        EXPECT_EQ(source.isLive, k.isLive);
        EXPECT_EQ(source.isRadio, k.isRadio);
    }

    M3UEntry ungrouped = entryIn(ContentSection::movies);
    ungrouped.group.clear();
    ungrouped.url = QStringLiteral(" http://a/b ");
    const PlayableSource movie = PlayableSource::fromM3UEntry(ungrouped);
    EXPECT_FALSE(movie.groupTitle.has_value());
    EXPECT_EQ(stdString(movie.url), " http://a/b "); // the address is passed on as written
}

TEST(PlayableSourceCopyWith, ReplacesOnlyTheStartFields)
{
    const PlayableSource original = PlayableSource::fromM3UEntry(entryIn(ContentSection::movies));
    const PlayableSource resumed = original.copyWith(true, 0ms);
    EXPECT_TRUE(resumed.hasStartPosition);
    EXPECT_EQ(resumed.startPosition, 0ms);
    EXPECT_EQ(resumed.url, original.url);
    EXPECT_EQ(resumed.title, original.title);
    EXPECT_EQ(resumed.groupTitle, original.groupTitle);
    EXPECT_EQ(resumed.season, original.season);
    EXPECT_EQ(resumed.subtitleUrl, original.subtitleUrl);
    EXPECT_TRUE(resumed.headers.isSharedWith(original.headers));

    const PlayableSource moved = resumed.copyWith(std::nullopt, 90s);
    EXPECT_TRUE(moved.hasStartPosition); // kept
    EXPECT_EQ(moved.startPosition, 90s);
    EXPECT_FALSE(original.hasStartPosition); // the original is untouched
}

TEST(PlayableSourceValidity, OnlyStreamingSchemesWithAHostArePlayable)
{
    struct Case {
        const char *url;
        bool catalog;      // a source built from a playlist entry
        bool localRecording; // the same address as a file of the recordings folder
    };
    const Case cases[] = {
        {"  HTTPS://Example.COM/Live/1.TS  ", true, true},
        {"http://user:pw@host:8080/movie/u/p/1.mkv?x=1", true, true},
        {"rtmp://media.example.com/app/key", true, true},
        {"rtmps://media.example.com/app/key", true, true},
        {"rtsp://10.0.0.5:554/cam", true, true},
        {"udp://@239.1.1.1:1234", true, true},
        {"file:///home/u/Documents/TESK_Recordings/vod_x.ts", false, true},
        {"FILE:///home/u/Documents/TESK_Recordings/vod_x.ts", false, true},
        {"file:///etc/passwd", false, true}, // the recordings builder decides which files; the flag alone allows "file"
        {"httpx://example.com/a", false, false},  // a prefix match would let this through
        {"https+hls://example.com/a", false, false},
        {"udpfoo://example.com/a", false, false},
        {"ftp://example.com/a.ts", false, false},
        {"lavfi://sine", false, false},
        {"av://v4l2:/dev/video0", false, false},
        {"http:/missing-host", false, false},
        {"http://", false, false},
        {"/home/u/video.ts", false, false},
        {"", false, false},
        {"   ", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        PlayableSource source;
        source.url = QString::fromUtf8(c.url);
        EXPECT_EQ(source.isValid(), c.catalog);
        EXPECT_EQ(PlayableSource::isAllowedStreamAddress(source.url), c.catalog);
        source.isLocalRecording = true;
        EXPECT_EQ(source.isValid(), c.localRecording);
    }
}

TEST(PlayableSourceValidity, CatalogueEntriesNeverOpenLocalFiles)
{
    M3UEntry entry = entryIn(ContentSection::movies);
    entry.url = QStringLiteral("file:///etc/passwd");
    const PlayableSource source = PlayableSource::fromM3UEntry(entry);
    EXPECT_FALSE(source.isLocalRecording);
    EXPECT_FALSE(source.isValid());
    EXPECT_FALSE(source.copyWith(true, 5s).isValid());
}
