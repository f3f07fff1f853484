#include "profiles/user_content/content_id_prefilter.h"

#include "playlist/parser/section_parser.h"
#include "catalog/tmdb_content_id.h"
#include "profiles/user_content/pinned_content_filter.h"
#include "support/playlist_generator.h"
#include "support/qstring_printer.h"

#include <QHash>
#include <QSet>

#include <vector>

#include <gtest/gtest.h>

using namespace tesk;

namespace {

M3UEntry film(const char *name, const char *id = "")
{
    M3UEntry entry;
    entry.name = QString::fromUtf8(name);
    entry.id = QString::fromUtf8(id);
    entry.url = QStringLiteral("http://vod.test/") + entry.name;
    entry.section = ContentSection::movies;
    return entry;
}

M3UEntryList generatedVod()
{
    const QString body = QString::fromUtf8(tesk::testing::generatePlaylist({.entries = 20000, .seed = 7}));
    M3UEntryList entries = parseSectionFromM3U({body, ContentSection::movies});
    entries.append(parseSectionFromM3U({body, ContentSection::series}));
    return entries;
}

// What the history row must list: for each id in order, the entries carrying it in
// entry order, each entry once; every entry's id worked out. Each entry's id is worked
// out once, not once for every listed id (two million of them, most of the test's time).
QList<qsizetype> everyEntryWorkedOut(const M3UEntryList &entries, const QStringList &history)
{
    QHash<QString, QList<qsizetype>> carriers;
    for (qsizetype i = 0; i < entries.size(); ++i)
        carriers[TmdbContentId::contentIdFor(entries[i])] << i;
    QList<qsizetype> positions;
    std::vector<bool> listed(size_t(entries.size()), false);
    for (const QString &id : history)
        for (const qsizetype i : carriers.value(id))
            if (!listed[size_t(i)]) {
                listed[size_t(i)] = true;
                positions << i;
            }
    return positions;
}

} // namespace

// Titles whose id the cleaner makes in each of its ways: with release tags and dots,
// a two-digit year, letters outside ASCII, a short title, a tmdb number with leading
// zeros in the entry's own id, an episode under its series title. Each listed id lets
// its entry through; titles sharing no run with a listed id are held back.
TEST(ContentIdPrefilterTest, LetsEveryListedIdThroughAndHoldsTheRestBack)
{
    M3UEntry episode = film("Dark S01E01");
    episode.section = ContentSection::series;
    episode.seriesTitle = QStringLiteral("Dark (2017)");
    const M3UEntryList listed{
        film("The.Matrix.1999.1080p.BluRay.x264"), film("Matrix Reloaded 03"), film("Amélie (2001)"),
        film("Up (2009) [HD]"),                    film("Anything", "tmdb-0603"), episode,
        film("ES| Toy Story 4K (1995)"),
    };
    QStringList ids;
    for (const M3UEntry &entry : listed)
        ids << TmdbContentId::contentIdFor(entry);
    const ContentIdPrefilter prefilter(ids);
    for (const M3UEntry &entry : listed)
        EXPECT_TRUE(prefilter.mayMatch(entry)) << entry.name.toStdString() << " " << TmdbContentId::contentIdFor(entry).toStdString();

    for (const M3UEntry &other : {film("Zoolander (2001)"), film("Gladiator", "tmdb-98"), film("Heat 1995")})
        EXPECT_FALSE(prefilter.mayMatch(other)) << other.name.toStdString();
    EXPECT_FALSE(ContentIdPrefilter({QStringLiteral("http://vod.test/x.mkv"), QStringLiteral("series:drama:dark")})
                         .mayMatch(film("Matrix (1999)")))
            << "addresses and series keys are no content ids";
    EXPECT_TRUE(ContentIdPrefilter({QStringLiteral("_0")}).mayMatch(film("Zoolander (2001)")))
            << "an untitled film's id has no run to look for";
}

// The history and user's-list rows over a generated films and series section: the same
// positions, in the same order, as working out every entry's id; and some entries are
// spared the work (the generated titles draw on a few dozen words, so most of them hold
// the words of some listed one-word title without a year).
TEST(ContentIdPrefilterTest, PinnedRowsMatchWorkingOutEveryId)
{
    const M3UEntryList entries = generatedVod();
    ASSERT_GT(entries.size(), 5000);
    QStringList history;
    for (qsizetype i = entries.size() - 1; i >= 0; i -= 97)
        history << TmdbContentId::contentIdFor(entries[i]);
    history << QStringLiteral("tmdb_603") << QStringLiteral("gone_2001") << QStringLiteral("http://vod.test/gone.mkv");

    EXPECT_EQ(PinnedContentFilter::matchM3uIndicesSync(entries, history, PinnedKind::history, {}),
              everyEntryWorkedOut(entries, history));

    QList<qsizetype> inList;
    const QSet<QString> listed(history.cbegin(), history.cend());
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (listed.contains(TmdbContentId::contentIdFor(entries[i])))
            inList << i;
    EXPECT_EQ(PinnedContentFilter::matchM3uIndicesSync(entries, {}, PinnedKind::myList, history), inList);

    const ContentIdPrefilter prefilter(history);
    qsizetype through = 0;
    for (const M3UEntry &entry : entries)
        through += prefilter.mayMatch(entry) ? 1 : 0;
    EXPECT_LT(through, entries.size() * 9 / 10) << "of " << entries.size();
}
