// The list column's rows of films: the catalogue sections of the real index, shown by
// their display names, and the memo never serving rows built before the statistics.
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tesk {
namespace {

QStringList namesOf(const ListColumnRows &rows)
{
    QStringList names;
    for (const ListColumnRow &row : rows)
        names << row.displayName;
    return names;
}

TEST(SectionListGroups, FilmRowsShowDisplayNamesAndTheMemoFollowsTheStatistics)
{
    testing::ScopedPreferences prefs;
    QFile file(QStringLiteral(TESK_TEST_FIXTURES "/catalog/groups.m3u"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString body = QString::fromUtf8(file.readAll());
    LazyPlaylistIndex &index = LazyPlaylistIndex::instance();
    testing::waitFor(index.loadFromString(body));
    ASSERT_EQ(index.state().status, IndexLoadStatus::ready);
    testing::waitFor(index.setGroupOrderMode(ContentType::movies, SmartGroupMode::smart));
    // As the application plugs it in.
    ShellSeams::services().catalogSections = [&index](ContentType type, bool hideAdult) {
        return std::optional<SmartCatalogSectionList>(index.catalogSectionsForContentType(type, hideAdult));
    };

    // Rows asked for before the films are read and counted are remembered...
    const ListColumnRows early = SectionListGroups::rowsFor(ContentType::movies, index, QStringLiteral("es"));
    testing::waitFor(index.loadSection(ContentSection::movies));
    testing::waitFor(index.waitForSectionStats(ContentSection::movies));
    // ...and not served once the statistics changed what the sections hold.
    const ListColumnRows fresh = SectionListGroups::computeRows(ContentType::movies, index, QStringLiteral("es"));
    const ListColumnRows served = SectionListGroups::rowsFor(ContentType::movies, index, QStringLiteral("es"));
    EXPECT_EQ(namesOf(served), namesOf(fresh));
    EXPECT_NE(namesOf(early), namesOf(fresh)) << "the statistics add the year groups";

    const QStringList names = namesOf(served);
    EXPECT_TRUE(names.contains(QStringLiteral("Netflix"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Netflix 4K")));
    EXPECT_TRUE(names.contains(QStringLiteral("Películas 2026")));
    EXPECT_FALSE(names.contains(QStringLiteral("2026 Estrenos")));

    ShellSeams::services().catalogSections = {};
    index.resetForPlaylistSwitch();
}

} // namespace
} // namespace tesk
