/*
 * Checks that titles fold into plain comparison text, that this text plus a section number makes a
 * key, and that a set of seen keys turns repeats away. The last test follows the whole path: an
 * entry goes through keyFor, and add reports whether its key was new.
 */
#include "catalog/dedupe/flat_view_dedupe.h"

#include <gtest/gtest.h>

using namespace tesk;

TEST(FlatViewDedupeNormalize, FoldsCommonAccentsAndKeepsOnlyLettersAndDigits)
{
    // Some literals are split in two because a hex escape swallows each hex digit after it:
    // "\x87a" would be read as one escape. Text with no foldable letter at all gives an empty
    // result.
    const std::pair<const char *, const char *> cases[] = {
        {"\xC3\x87" "a \xC3\x91u-\xC3\x96 12", "canuo12"},
        {"\xC3\xA0\xC3\xA5\xC3\xA8\xC3\xAB\xC3\xAC\xC3\xAF\xC3\xB2\xC3\xB6\xC3\xB9\xC3\xBC", "aaeeiioouu"},
        {"\xC3\xB8l \xC3\x9F" "e", "le"}, // ø and ß are outside the folding table
        {"The Matrix: Reloaded (2003)", "thematrixreloaded2003"},
        {"\xE5\x90\x8D\xE5\x89\x8D", ""},
        {"", ""},
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(FlatViewDedupe::normalize(QString::fromUtf8(in)).toStdString(), out);
    }
}

TEST(FlatViewDedupeKeyFor, SectionIndexAndNormalisedTitle)
{
    M3UEntry movie;
    movie.section = ContentSection::movies;
    movie.name = QString::fromUtf8("\xC3\x89l Ni\xC3\xB1o (2019)");
    EXPECT_EQ(FlatViewDedupe::keyFor(movie).toStdString(), "2|elnino2019");

    M3UEntry episode;
    episode.section = ContentSection::series;
    episode.name = QStringLiteral("Dark S01E02");
    episode.seriesTitle = QStringLiteral("Dark");
    EXPECT_EQ(FlatViewDedupe::keyFor(episode).toStdString(), "1|dark");
    // Without a series title the episode's own name makes the key, so other episodes no longer
    // share it.
    episode.seriesTitle = QString();
    EXPECT_EQ(FlatViewDedupe::keyFor(episode).toStdString(), "1|darks01e02");

    M3UEntry channel;
    channel.section = ContentSection::channels247;
    channel.name = QStringLiteral("Los Simpson 24/7");
    EXPECT_EQ(FlatViewDedupe::keyFor(channel).toStdString(), "4|lossimpson247");

    // Same title in two sections: both kept; a repeat within a section: dropped.
    FlatViewDedupe dedupe;
    M3UEntry sameMovie = movie;
    sameMovie.name = QStringLiteral("EL NINO 2019");
    M3UEntry liveTwin = movie;
    liveTwin.section = ContentSection::live;
    EXPECT_TRUE(dedupe.add(FlatViewDedupe::keyFor(movie)));
    EXPECT_FALSE(dedupe.add(FlatViewDedupe::keyFor(sameMovie)));
    EXPECT_TRUE(dedupe.add(FlatViewDedupe::keyFor(liveTwin)));
    // The refused repeat leaves no trace: three calls, two stored keys.
    EXPECT_EQ(dedupe.seenKeys.size(), 2);
}
