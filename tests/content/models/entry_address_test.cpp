#include "content/models/entry_address.h"
#include "content/models/m3u_entry.h"
#include "content/models/optional_text.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

using namespace tesk;

namespace {

struct AddressCase {
    QString text;
    QString prefix;    // the shared start it should take
    bool latin1 = false; // whether the rest is held as Latin-1
};

} // namespace

// Every form of address reads back exactly, compares and hashes as its QString does,
// and keeps the shared start up to its last '/'.
TEST(EntryAddress, ReadsBackComparesAndHashesAsItsText)
{
    const std::vector<AddressCase> cases{
        {QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100000.mkv"),
         QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/"), true},
        {QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/Amélie.jpg"),
         QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/"), true},
        {QStringLiteral("http://pics.example/チャンネル.png"), QStringLiteral("http://pics.example/"), false},
        {QStringLiteral("http://pics.example/ロゴ/"), QStringLiteral("http://pics.example/ロゴ/"), true},
        {QStringLiteral("udp:@239.0.0.1:1234"), QString(), true},
        {QStringLiteral("Canal ñ 24 ✓"), QString(), false},
    };
    AddressPrefixTable table;
    for (const AddressCase &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        for (const EntryAddress &address : {EntryAddress(c.text), EntryAddress(QStringView(c.text), table)}) {
            EXPECT_EQ(address.toString(), c.text);
            EXPECT_EQ(QString(address), c.text);
            EXPECT_EQ(address.size(), c.text.size());
            EXPECT_FALSE(address.isEmpty());
            EXPECT_FALSE(address.isNull());
            EXPECT_EQ(address.prefix(), c.prefix);
            EXPECT_EQ(address.restIsLatin1(), c.latin1);
            EXPECT_TRUE(address == c.text);
            EXPECT_TRUE(address == QStringView(c.text));
            EXPECT_TRUE(c.text == address);
            EXPECT_EQ(qHash(address), qHash(c.text));
            EXPECT_EQ(qHash(address, 77), qHash(c.text, 77));
            // One character more, less or changed (in the start and in the rest).
            EXPECT_FALSE(address == c.text + u'x');
            EXPECT_FALSE(address == c.text.chopped(1));
            QString changed = c.text;
            changed[0] = u'X';
            EXPECT_FALSE(address == changed);
            changed = c.text;
            changed[changed.size() - 1] = u'X';
            EXPECT_FALSE(address == changed);
            EXPECT_FALSE(address == EntryAddress(changed));
        }
        // Taken from two tables (one start kept, one not): still the same text.
        EXPECT_TRUE(EntryAddress(c.text) == EntryAddress(QStringView(c.text), table));
        EXPECT_EQ(EntryAddress(c.text).prefix().data(), EntryAddress(c.text).prefix().data());
    }
}

TEST(EntryAddress, OtherFormsOfTextGiveTheSameAddress)
{
    const QString text = QStringLiteral("http://pics.example/logos/ñandú.png");
    EXPECT_EQ(EntryAddress("http://pics.example/logos/ñandú.png").toString(), text); // UTF-8
    EXPECT_EQ(EntryAddress(QLatin1StringView("http://pics.example/logos/a.png")).toString(),
              QStringLiteral("http://pics.example/logos/a.png"));
    EXPECT_TRUE(EntryAddress(text) == "http://pics.example/logos/ñandú.png");
    EXPECT_TRUE(EntryAddress(QStringLiteral("http://a/b.png")) == QLatin1StringView("http://a/b.png"));
    EXPECT_FALSE(EntryAddress(QStringLiteral("http://a/b.png")) == QLatin1StringView("http://a/c.png"));
    EntryAddress assigned;
    assigned = text;
    EXPECT_EQ(assigned.toString(), text);
    assigned = QStringLiteral("http://other.example/1.ts");
    EXPECT_EQ(assigned.toString(), QStringLiteral("http://other.example/1.ts"));
}

// A null text and an empty one stay apart, as QStrings do (stored rows tell them
// apart), compare equal to each other, and hold no block.
TEST(EntryAddress, NullAndEmptyStayApart)
{
    const EntryAddress null;
    const EntryAddress alsoNull{QString()};
    const EntryAddress empty{QStringLiteral("")};
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(alsoNull.isNull());
    EXPECT_TRUE(null.toString().isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.toString().isNull());
    EXPECT_TRUE(empty.toString().isEmpty());
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(null == QString());
    EXPECT_TRUE(empty == QStringLiteral(""));
    EXPECT_FALSE(empty == QStringLiteral("a"));
    EXPECT_EQ(qHash(empty), qHash(QString()));
    EXPECT_EQ(qHash(null), qHash(QString()));
    EXPECT_EQ(null.size(), 0);
    EXPECT_TRUE(null.prefix().isEmpty());
}

// Past its bound the table keeps no new start: such addresses hold their whole text,
// while starts it already holds are still shared.
TEST(EntryAddress, AFullPrefixTableKeepsNewAddressesWhole)
{
    AddressPrefixTable byCount(2, 1000);
    const EntryAddress first(u"http://a.example/1.ts", byCount);
    EntryAddress(u"http://b.example/1.ts", byCount);
    const EntryAddress past(u"http://c.example/1.ts", byCount);
    const EntryAddress again(u"http://a.example/2.ts", byCount);
    EXPECT_EQ(byCount.size(), 2);
    EXPECT_EQ(first.prefix(), QStringLiteral("http://a.example/"));
    EXPECT_TRUE(past.prefix().isEmpty());
    EXPECT_EQ(past.toString(), QStringLiteral("http://c.example/1.ts"));
    EXPECT_EQ(again.prefix().data(), first.prefix().data());
    EXPECT_EQ(again.toString(), QStringLiteral("http://a.example/2.ts"));

    AddressPrefixTable byUnits(100, 20);
    const EntryAddress fits(u"http://a.example/1.ts", byUnits); // 17 units of start
    const EntryAddress over(u"http://bb.example/1.ts", byUnits);
    EXPECT_EQ(fits.prefix(), QStringLiteral("http://a.example/"));
    EXPECT_TRUE(over.prefix().isEmpty());
    EXPECT_EQ(over.toString(), QStringLiteral("http://bb.example/1.ts"));
    EXPECT_TRUE(over == EntryAddress(QStringLiteral("http://bb.example/1.ts")));
}

// The playlist scans make addresses from their UTF-8 bytes: the same address as from
// the text, whatever its characters, null and empty apart.
TEST(EntryAddress, FromUtf8GivesTheAddressOfTheText)
{
    const QString texts[] = {
        QStringLiteral("http://line.megaplus-tv.example:8080/movie/carlos2291/Xk29fLm3/100000.mkv"),
        QStringLiteral("https://image.tmdb.org/t/p/w600_and_h900_bestv2/Amélie.jpg"),
        QStringLiteral("http://pics.example/チャンネル.png"),
        QStringLiteral("http://pics.example/ロゴ/"),
        QStringLiteral("udp:@239.0.0.1:1234"),
        QStringLiteral("Canal ñ 24 ✓ 😀"),
    };
    AddressPrefixTable table;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QByteArray utf8 = text.toUtf8();
        const EntryAddress address = EntryAddress::fromUtf8(utf8, table);
        const EntryAddress fromText(QStringView(text), table);
        EXPECT_EQ(address.toString(), text);
        EXPECT_EQ(address.prefix(), fromText.prefix());
        EXPECT_EQ(address.prefix().data(), fromText.prefix().data());
        EXPECT_EQ(address.restIsLatin1(), fromText.restIsLatin1());
        EXPECT_TRUE(address == fromText);
        EXPECT_EQ(qHash(address), qHash(text));
    }
    EXPECT_TRUE(EntryAddress::fromUtf8(QByteArrayView()).isNull());
    const EntryAddress empty = EntryAddress::fromUtf8(QByteArrayView("", 0));
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

// A list with a picture folder per title asks for a new start at every picture: past
// the first ones the table keeps none of them, and the pictures share the folder above
// instead, so such a list neither fills the table nor keeps its pictures' whole text.
TEST(EntryAddress, PicturesInAFolderPerTitleShareTheFolderAbove)
{
    AddressPrefixTable table(256, 1 << 20);
    const QString folders = QStringLiteral("http://img.panel.example:8080/images/");
    std::vector<EntryAddress> pictures;
    for (int i = 0; i < 1000; ++i)
        pictures.emplace_back(QStringView(folders + QStringLiteral("t%1/9f8e7d.jpg?w=600&v=17").arg(i)), table);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(pictures[size_t(i)].toString(), folders + QStringLiteral("t%1/9f8e7d.jpg?w=600&v=17").arg(i));
    EXPECT_LE(table.size(), 128);
    int sharingTheFolder = 0;
    for (const EntryAddress &picture : pictures)
        sharingTheFolder += picture.prefix() == folders;
    EXPECT_GE(sharingTheFolder, 800);
    EXPECT_EQ(pictures.back().prefix(), folders);
    EXPECT_EQ(pictures.back().prefix().data(), pictures[900].prefix().data());
}

// A full table, then a second list: once the first list's addresses are gone its
// starts go back, and the second list's addresses share theirs. A start an address
// still holds stays.
TEST(EntryAddress, StartsNoAddressHoldsGoBackForTheNextList)
{
    AddressPrefixTable table(4, 1000);
    std::vector<EntryAddress> firstList;
    for (int i = 0; i < 4; ++i)
        firstList.emplace_back(QStringView(QStringLiteral("http://a%1.example/1.ts").arg(i)), table);
    const EntryAddress stillHeld(u"http://a0.example/2.ts", table);
    EXPECT_EQ(table.size(), 4);
    EXPECT_TRUE(EntryAddress(u"http://b0.example/1.ts", table).prefix().isEmpty()); // full

    firstList.clear();
    table.releaseUnheld();
    EXPECT_EQ(table.size(), 1);
    std::vector<EntryAddress> secondList;
    for (int i = 0; i < 3; ++i) {
        secondList.emplace_back(QStringView(QStringLiteral("http://b%1.example/1.ts").arg(i)), table);
        secondList.emplace_back(QStringView(QStringLiteral("http://b%1.example/2.ts").arg(i)), table);
    }
    for (int i = 0; i < 3; ++i) {
        const EntryAddress &one = secondList[size_t(2 * i)];
        const EntryAddress &two = secondList[size_t(2 * i + 1)];
        EXPECT_EQ(one.prefix(), QStringLiteral("http://b%1.example/").arg(i));
        EXPECT_EQ(one.prefix().data(), two.prefix().data());
        EXPECT_EQ(two.toString(), QStringLiteral("http://b%1.example/2.ts").arg(i));
    }
    EXPECT_EQ(stillHeld.prefix(), QStringLiteral("http://a0.example/"));
    EXPECT_EQ(stillHeld.toString(), QStringLiteral("http://a0.example/2.ts"));
    EXPECT_EQ(table.size(), 4);
}

// Threads copying and dropping copies of `value`: how many copies did not share its
// block or read `text`. Counts are atomic: a lost one frees the block early, which the
// sanitizer runs report.
namespace {

template <typename Value>
int copiesInThreadsGoneWrong(const Value &value, const QString &text)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&value, &text, &wrong, t] {
            std::vector<Value> copies;
            for (int i = 0; i < 20000; ++i) {
                copies.push_back(value);
                if (i % 2 == 0)
                    copies.pop_back();
                if (!copies.empty() && (!copies.back().sharesBlockWith(value) || !(copies.back() == text)))
                    ++wrong[t];
            }
            Value moved = std::move(copies.back());
            if (!(moved == text))
                ++wrong[t];
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return std::accumulate(wrong.begin(), wrong.end(), 0);
}

} // namespace

TEST(EntryAddress, CopiesAcrossThreadsShareOneBlock)
{
    const EntryAddress address(QStringLiteral("http://line.example:8080/live/u/p/%1.ts").arg(42));
    EXPECT_EQ(copiesInThreadsGoneWrong(address, QStringLiteral("http://line.example:8080/live/u/p/42.ts")), 0);
    EXPECT_EQ(address.toString(), QStringLiteral("http://line.example:8080/live/u/p/42.ts"));
}

TEST(EntryAddress, IsOnePointerWideAndKeysSets)
{
    EXPECT_EQ(sizeof(EntryAddress), sizeof(void *));
    // Three addresses and two optional titles, one pointer each, in the records every
    // section list holds.
    EXPECT_LE(sizeof(M3UEntry), 160u);
    QSet<EntryAddress> seen;
    seen.insert(EntryAddress(QStringLiteral("http://a.example/1.ts")));
    EXPECT_TRUE(seen.contains(EntryAddress(QStringLiteral("http://a.example/1.ts"))));
    EXPECT_FALSE(seen.contains(EntryAddress(QStringLiteral("http://a.example/2.ts"))));
}

// Reads, compares and converts as std::optional<QString> does, for a text, an empty
// text (a value) and none.
TEST(OptionalText, BehavesAsAnOptionalString)
{
    for (const std::optional<QString> &given :
         {std::optional<QString>(QStringLiteral("Breaking Bad")), std::optional<QString>(QString()),
          std::optional<QString>()}) {
        SCOPED_TRACE(given.value_or(QStringLiteral("(none)")).toStdString());
        const OptionalText text(given);
        EXPECT_EQ(text.has_value(), given.has_value());
        EXPECT_EQ(bool(text), given.has_value());
        EXPECT_EQ(std::optional<QString>(text), given);
        EXPECT_EQ(text.value_or(QStringLiteral("x")), given.value_or(QStringLiteral("x")));
        EXPECT_TRUE(text == given);
        EXPECT_EQ(text == std::nullopt, !given.has_value());
        EXPECT_EQ(text == QStringLiteral("Breaking Bad"), given == QStringLiteral("Breaking Bad"));
        EXPECT_EQ(text == OptionalText(QStringLiteral("Breaking Bad")), given == QStringLiteral("Breaking Bad"));
        if (given) {
            EXPECT_EQ(*text, *given);
            EXPECT_EQ(text->size(), given->size());
            EXPECT_EQ(text.value(), *given);
        } else {
            EXPECT_THROW(text.value(), std::bad_optional_access);
        }
    }
    OptionalText assigned = QStringLiteral("Dark");
    EXPECT_TRUE(assigned == QStringLiteral("Dark"));
    assigned = std::nullopt;
    EXPECT_FALSE(assigned.has_value());
    EXPECT_EQ(sizeof(OptionalText), sizeof(void *));
}

TEST(OptionalText, CopiesAcrossThreadsShareOneBlock)
{
    const OptionalText title(QStringLiteral("The Wire"));
    EXPECT_EQ(copiesInThreadsGoneWrong(title, QStringLiteral("The Wire")), 0);
    EXPECT_EQ(*title, QStringLiteral("The Wire"));
}
