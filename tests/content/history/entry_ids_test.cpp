#include "content/history/entry_ids.h"

#include <gtest/gtest.h>

using namespace tesk;

// CredentialMasker's sixteen bullets (U+2022), percent-encoded as a path segment.
#define MASK                                                                                                   \
    "%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2" \
    "%E2%80%A2%E2%80%A2%E2%80%A2%E2%80%A2"

namespace {

std::string str(const QString &text)
{
    return text.toStdString();
}

struct SourceCase {
    const char *title; // UTF-8
    const char *url;
    bool isLive;
    bool isRadio;
    std::optional<int> season;
    std::optional<int> episode;
    const char *id; // expected UTF-8 bytes
};

PlayableSource sourceOf(const SourceCase &c)
{
    PlayableSource source;
    source.title = QString::fromUtf8(c.title);
    source.url = QString::fromUtf8(c.url);
    source.isLive = c.isLive;
    source.isRadio = c.isRadio;
    source.season = c.season;
    source.episode = c.episode;
    return source;
}

} // namespace

TEST(NormalizeTitle, LowerCaseTrimmedWithSingleBlanks)
{
    const std::pair<const char *, const char *> cases[] = {
        {"  The  Matrix\t ", "the matrix"},
        {"The Matrix", "the matrix"},
        {"\n\r\v\fA\f\fB\n", "a b"},
        // No-break, ideographic, line-separator and thin spaces count as white space.
        {"\xC2\xA0" "Am\xC3\xA9lie\xE3\x80\x80\xE2\x80\xA8Po\xE2\x80\xAFula\xC2\xA0", "am\xC3\xA9lie po ula"},
        {"\xC3\x91" "AND\xC3\x9A", "\xC3\xB1" "and\xC3\xBA"}, // Unicode lower case: Ñ, Ú
        {"   ", ""},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(normalizeTitle(QString::fromUtf8(in)).toUtf8(), QByteArray(out));
    }
}

TEST(EntryIdForSource, ByteIdenticalIds)
{
    const char *address = "scheme://host/v/1.mp4?token=x";
    const SourceCase cases[] = {
        {"The Matrix", address, false, false, {}, {}, "movie_the matrix"},
        {"  The   Matrix ", address, false, false, {}, {}, "movie_the matrix"},
        {"The Matrix", address, false, true, {}, {}, "radio_the matrix"},
        {"The Matrix", address, true, false, {}, {}, "live_the matrix"},
        {"The Matrix", address, true, true, {}, {}, "radio_the matrix"}, // radio is tested first
        {"Dark", address, false, false, 1, 2, "series_dark_s1e2"},
        {"Dark", address, false, false, 10, 3, "series_dark_s10e3"},
        {"Dark", address, false, false, 0, 0, "series_dark_s0e0"},
        {"Dark", address, false, false, 1, {}, "series_dark"},
        {"Dark", address, false, false, {}, 4, "series_dark"},
        {"", address, false, false, 1, 2, "series__s1e2"},
        // A radio or live source keeps its own kind whatever numbers it carries.
        {"Dark", address, true, false, 1, 2, "live_dark"},
        {"Pel\xC3\xAD" "cula  \xC3\x91" "and\xC3\xBA", address, false, false, {}, {},
         "movie_pel\xC3\xAD" "cula \xC3\xB1" "and\xC3\xBA"},
        // Without a title the address stands in, its query emptied but the "?" kept.
        {"", "scheme://host/v/1.mp4?token=x", false, false, {}, {}, "scheme://host/v/1.mp4?"},
        {"   ", "scheme://host/v/1.mp4", false, false, {}, {}, "scheme://host/v/1.mp4?"},
        {"", "HTTP://Host.example/a%7e/b c?u=1&p=2#t=10", true, false, {}, {}, "http://host.example/a~/b%20c?#t=10"},
        {"", "http://h/live.ts?", false, true, {}, {}, "http://h/live.ts?"},
        // Normal form: dot segments resolved, the scheme's default port left out,
        // other ports and doubled slashes kept.
        {"", "http://h:80/a/./b/../c.ts?t=1", false, false, {}, {}, "http://h/a/c.ts?"},
        {"", "https://h:443//v/%2e%2e/x.ts", false, false, {}, {}, "https://h//x.ts?"},
        {"", "https://h:80/x.ts?t=1", false, false, {}, {}, "https://h:80/x.ts?"},
        {"", "http://h/a/b/../../../c/.?t=1#x", false, false, {}, {}, "http://h/c/?#x"},
        {"", "rtmp://h:1935/app/s?t=1", true, false, {}, {}, "rtmp://h:1935/app/s?"},
        {"", "http://h/x.ts?tok=1", false, false, 1, {}, "http://h/x.ts?"},
        // An address that does not parse keeps what stands before its first "?".
        {"", "http://host:99999/v.ts?a=1?b=2", false, false, {}, {}, "http://host:99999/v.ts"},
        {"", "", false, false, {}, {}, ""},
        // Credentials never reach an id: user info is dropped, the user and password
        // segments of Xtream Codes stream addresses become sixteen bullets.
        {"", "http://user:pw@h/v.ts?x=1", false, false, {}, {}, "http://h/v.ts?"},
        {"", "http://panel.example:8080/live/U1/P%2B1/42.ts", true, false, {}, {},
         "http://panel.example:8080/live/" MASK "/" MASK "/42.ts?"},
        {"", "http://p/movie/U/P/7.mkv?x=1", false, false, {}, {}, "http://p/movie/" MASK "/" MASK "/7.mkv?"},
        {"", "http://p/timeshift/U/P/60/2024-01-01:10-00/9.ts", true, false, {}, {},
         "http://p/timeshift/" MASK "/" MASK "/60/2024-01-01:10-00/9.ts?"},
        {"", "http://p:25461/U/P/42", true, false, {}, {}, "http://p:25461/" MASK "/" MASK "/42?"},
        // Other addresses keep their paths.
        {"", "http://cdn.example/a/b/index.m3u8", true, false, {}, {}, "http://cdn.example/a/b/index.m3u8?"},
        {"", "http://cdn.example/live/stream.m3u8", true, false, {}, {}, "http://cdn.example/live/stream.m3u8?"},
    };
    for (const SourceCase &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " | " + c.url);
        EXPECT_EQ(entryIdForSource(sourceOf(c)).toUtf8(), QByteArray(c.id));
    }
}

TEST(EntryIdForM3UEntry, SameIdAsTheSourceBuiltFromTheEntry)
{
    M3UEntry base;
    base.name = QStringLiteral("  Dark ");
    base.url = QStringLiteral("http://h/series/7.mkv?token=abc");
    base.group = QStringLiteral("Series");

    struct Case {
        ContentSection section;
        std::optional<int> season;
        std::optional<int> episode;
        const char *name;
        const char *id;
    };
    const Case cases[] = {
        {ContentSection::series, 1, 2, "  Dark ", "series_dark_s1e2"},
        {ContentSection::series, 1, {}, "Dark", "series_dark"},
        {ContentSection::movies, {}, {}, "Dark", "movie_dark"},
        {ContentSection::live, {}, {}, "Dark", "live_dark"},
        {ContentSection::channels247, {}, {}, "Dark", "live_dark"},
        {ContentSection::radio, {}, {}, "Dark", "radio_dark"},
        {ContentSection::movies, {}, {}, "", "http://h/series/7.mkv?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(str(contentSectionName(c.section)) + " " + c.id);
        M3UEntry entry = base;
        entry.section = c.section;
        entry.season = c.season;
        entry.episode = c.episode;
        entry.name = QString::fromUtf8(c.name);
        EXPECT_EQ(str(entryIdForM3UEntry(entry)), c.id);
        EXPECT_EQ(entryIdForM3UEntry(entry), entryIdForSource(PlayableSource::fromM3UEntry(entry)));
    }
}

TEST(CredentialFreeEntryId, StoredAddressIdsLoseTheirCredentialsOthersStay)
{
    const std::pair<const char *, const char *> cases[] = {
        {"movie_the matrix", "movie_the matrix"},
        {"series_dark_s1e2", "series_dark_s1e2"},
        {"http://p:8080/live/U/P/42.ts?", "http://p:8080/live/" MASK "/" MASK "/42.ts?"},
        {"http://u:pw@h/v.ts?", "http://h/v.ts?"},
        {"http://h/v.ts?", "http://h/v.ts?"},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored);
        const QString once = credentialFreeEntryId(QString::fromUtf8(stored));
        EXPECT_EQ(str(once), expected);
        EXPECT_EQ(credentialFreeEntryId(once), once); // a second pass changes nothing
    }
}

// The user's lists tell entries apart by their list id: only credentials may make two
// addresses meet; everything else in the address keeps them apart.
TEST(UserListId, OnlyCredentialsAreTakenOut)
{
    struct Pair {
        const char *a;
        const char *b;
        bool meet;
    };
    const Pair pairs[] = {
        // Channels of one "play.php" that differ only by a parameter stay apart.
        {"http://tv.example/play.php?ch=1", "http://tv.example/play.php?ch=2", false},
        {"http://tv.example/play.php?ch=1&q=hd", "http://tv.example/play.php?ch=1&q=sd", false},
        {"http://tv.example/play.php?ch=1", "http://tv.example/play.php", false},
        {"http://tv.example/play.php?ch=1", "http://tv.example/play.php?", false},
        {"http://tv.example/a.m3u8#one", "http://tv.example/a.m3u8#two", false},
        {"http://radio.example/station/0.mp3", "http://radio.example/station/1.mp3", false},
        // The same stream reached with another account or token meets.
        {"http://p.example/get.php?username=a&password=b&ch=7", "http://p.example/get.php?ch=7&username=c&password=d",
         true},
        // The kept parameters in another order: another address as far as the list knows.
        {"http://p.example/s.php?a=1&b=2&token=x", "http://p.example/s.php?b=2&a=1&token=y", false},
        {"http://p.example/s.m3u8?token=abc", "http://p.example/s.m3u8?TOKEN=xyz", true},
        {"http://p.example/s.m3u8?token=abc", "http://p.example/s.m3u8", true},
        {"http://p.example:8080/live/U1/P1/42.ts", "http://p.example:8080/live/U2/P2/42.ts", true},
        {"http://p.example:8080/U1/P1/42.ts", "http://p.example:8080/U2/P2/42.ts", true},
        {"http://u1:p1@h.example/v.ts", "http://u2:p2@h.example/v.ts", true},
        // ... but not another stream of that panel.
        {"http://p.example:8080/live/U1/P1/42.ts", "http://p.example:8080/live/U1/P1/43.ts", false},
        {"http://p.example:8080/live/U1/P1/42.ts", "http://p.example:8080/movie/U1/P1/42.ts", false},
        {"http://p.example/s.m3u8?token=abc&ch=1", "http://p.example/s.m3u8?token=abc&ch=2", false},
    };
    for (const Pair &pair : pairs) {
        SCOPED_TRACE(std::string(pair.a) + " / " + pair.b);
        const QString a = userListId(QString::fromUtf8(pair.a));
        const QString b = userListId(QString::fromUtf8(pair.b));
        EXPECT_EQ(a == b, pair.meet) << str(a) << " / " << str(b);
        EXPECT_EQ(userListId(a), a); // a second pass changes nothing
    }
}

TEST(UserListId, AddressesWithoutCredentialsStayByteForByteOthersKeepTheirOtherParameters)
{
    const std::pair<const char *, const char *> cases[] = {
        // Nothing secret: the address itself, whatever its form (no "?" added, no escape touched).
        {"http://radio.example/station/0.mp3", "http://radio.example/station/0.mp3"},
        {"http://tv.example/play.php?ch=1&b=%41+x", "http://tv.example/play.php?ch=1&b=%41+x"},
        {"HTTP://TV.example:80/./a/../play.php?ch=1", "HTTP://TV.example:80/./a/../play.php?ch=1"},
        {"http://h/v.ts?", "http://h/v.ts?"},
        {"movie_the matrix", "movie_the matrix"},
        {"series:noticias:dark", "series:noticias:dark"},
        // Credentials out, the other parameters in their order and as written.
        {"http://p.example/get.php?username=U&ch=%41&password=P&type=m3u_plus",
         "http://p.example/get.php?ch=%41&type=m3u_plus"},
        {"http://p.example/get.php?username=U&password=P", "http://p.example/get.php"},
        {"http://p.example/s.m3u8?token=T#t=10", "http://p.example/s.m3u8#t=10"},
        {"http://p.example:8080/live/U/P%2B1/42.ts?ch=1", "http://p.example:8080/live/" MASK "/" MASK "/42.ts?ch=1"},
        {"http://u:pw@h.example/v.ts?x=1", "http://h.example/v.ts?x=1"},
    };
    for (const auto &[address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(str(userListId(QString::fromUtf8(address))), expected);
        EXPECT_EQ(str(addressWithoutCredentials(QString::fromUtf8(address))), expected);
    }
}
