// The facts the index keeps of a loaded section: its group titles and whether any of
// its addresses is blank or a placeholder.
#include "playlist/index/playlist_index_helpers.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

M3UEntry withAddress(const QString &url, const QString &group = QString())
{
    M3UEntry entry;
    entry.url = EntryAddress(url);
    entry.group = group;
    return entry;
}

TEST(PlaylistIndexHelpers, BlankAndPlaceholderAddressesWithOrWithoutAKeptStart)
{
    const struct Case {
        const char *url;
        bool invalid;
    } cases[] = {
        {"http://line.example:8080/user/pass/1.ts", false},
        {"M3U_placeholder_3", true}, // no start kept: read whole
        {"m3u_live/channel/1.ts", true}, // decided by its kept start
        {"M3U_/x", true},
        {" m3u_x/y", true}, // white space before it
        {"http://m3u_host.example/x", false},
        {"m3u/x/y", false},
        {"m3u", false},
        {"  ", true},
        {"", true},
    };
    for (const Case &c : cases) {
        const QString url = QString::fromUtf8(c.url);
        const M3UEntryList one{withAddress(url)};
        if (url.count(u'/') > 1)
            ASSERT_FALSE(one.first().url.prefix().isEmpty()) << c.url << ": the start is kept";
        EXPECT_EQ(index_helpers::hasInvalidStreamUrl(one), c.invalid) << c.url;
        const M3UEntryList many{withAddress(QStringLiteral("http://ok.example/a/1.ts")), withAddress(url),
                                withAddress(QStringLiteral("http://ok.example/a/2.ts"))};
        EXPECT_EQ(index_helpers::hasInvalidStreamUrl(many), c.invalid) << c.url;
    }
}

TEST(PlaylistIndexHelpers, GroupTitlesInFirstSeenOrderWhetherTheTextsAreSharedOrNot)
{
    const QString news = QStringLiteral("Noticias");
    M3UEntryList entries{withAddress({}, news), withAddress({}, news), withAddress({}, QStringLiteral("Deportes")),
                         withAddress({}, QString()), withAddress({}, QStringLiteral("Noti") + QStringLiteral("cias")),
                         withAddress({}, QStringLiteral("Cine"))};
    EXPECT_EQ(index_helpers::distinctGroupTitles(entries),
              (QStringList{QStringLiteral("Noticias"), QStringLiteral("Deportes"), QStringLiteral("Cine")}));
    // A window of a longer text at the same place is another title.
    const QString longer = QStringLiteral("Noticias 24h");
    entries = {withAddress({}, longer), withAddress({}, longer.first(8))};
    EXPECT_EQ(index_helpers::distinctGroupTitles(entries),
              (QStringList{QStringLiteral("Noticias 24h"), QStringLiteral("Noticias")}));
}

} // namespace
} // namespace tesk
