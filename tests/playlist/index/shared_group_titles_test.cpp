// Entries take the manifest's string of their group title, whatever string they held
// it in, and keep their own for a title the manifest does not list.
#include "playlist/index/shared_group_titles.h"

#include <gtest/gtest.h>

namespace tesk {
namespace {

// A string on the first `size` characters of `text`'s own (the way a parse hands out
// windows on one block of titles).
QString windowOn(const QString &text, qsizetype size)
{
    QString::DataPointer window = QString(text).data_ptr();
    window.size = size;
    return QString(std::move(window));
}

TEST(SharedGroupTitles, EachGroupTakesTheListedStringOfItsText)
{
    const QStringList titles{QStringLiteral("Noticias ᴴᴰ"), QStringLiteral("Новости"), QStringLiteral("新闻频道"),
                             QStringLiteral("Noticias"), QStringLiteral("Noticias ᴴᴰ")};
    const QString news = QStringLiteral("Noticias ᴴᴰ");
    const QString unlisted = QStringLiteral("Fuera de la lista");
    const struct Case {
        const char *what;
        QString group;
        int title; // the listed string it takes; -1: it keeps its own
    } cases[] = {
        {"a title", news, 0},
        {"the same string again", news, 0},
        {"a shorter window at the place of the one before", windowOn(news, 8), 3},
        {"Cyrillic", QStringLiteral("Новости"), 1},
        {"the same text in another string", QStringLiteral("Noticias ᴴᴰ"), 0},
        {"CJK", QStringLiteral("新闻频道"), 2},
        {"an unlisted title", unlisted, -1},
        {"the unlisted string again", unlisted, -1},
        {"no group", QString(), -1},
        {"an empty group", QStringLiteral(""), -1},
        {"a title after an unlisted one", QStringLiteral("Новости"), 1},
    };
    M3UEntryList entries;
    for (const Case &c : cases) {
        M3UEntry entry;
        entry.group = c.group;
        entries.append(entry);
    }
    shareGroupTitles(entries, titles);

    ASSERT_EQ(entries.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Case &c = cases[i];
        const QString &group = entries[i].group;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(group.isNull(), c.group.isNull());
        EXPECT_EQ(group.constData(), c.title < 0 ? c.group.constData() : titles[c.title].constData());
    }
}

TEST(SharedGroupTitles, WithoutTitlesEveryGroupKeepsItsString)
{
    const QString group = QStringLiteral("Deportes Ñandú");
    M3UEntry entry;
    entry.group = group;
    M3UEntryList entries{entry};
    shareGroupTitles(entries, QStringList());
    EXPECT_EQ(entries[0].group.constData(), group.constData());
}

} // namespace
} // namespace tesk
