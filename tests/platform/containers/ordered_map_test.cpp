// The ordered map: first-seen order and lookups, the same whether a map of a few keys
// walks them or a larger one hashes them, and across the change from one to the other.
#include "platform/containers/ordered_map.h"

#include <QString>

#include <gtest/gtest.h>

#include <malloc.h>

namespace tesk {
namespace {

std::vector<QString> namesUpTo(int count)
{
    std::vector<QString> names;
    for (int i = 0; i < count; ++i)
        names.push_back(QStringLiteral("key %1").arg(i));
    return names;
}

TEST(OrderedMap, KeysKeepTheirFirstPlaceAndAreFoundAtEverySize)
{
    // A few keys (walked), just past the few, and many (hashed).
    for (const int count : {1, 8, 9, 200}) {
        OrderedMap<QString, int> map;
        const std::vector<QString> names = namesUpTo(count);
        for (int i = count - 1; i >= 0; --i)
            map[names[size_t(i)]] = i;
        map[names.back()] = -1; // assigning again keeps the place
        ASSERT_EQ(map.size(), count);
        int expected = count - 1;
        for (const auto &[key, value] : map) {
            EXPECT_EQ(key, names[size_t(expected)]) << count;
            EXPECT_EQ(value, expected == count - 1 ? -1 : expected) << count;
            --expected;
        }
        for (int i = 0; i < count - 1; ++i) {
            ASSERT_TRUE(map.contains(names[size_t(i)])) << count << " " << i;
            EXPECT_EQ(*map.find(names[size_t(i)]), i);
        }
        EXPECT_FALSE(map.contains(QStringLiteral("absent")));
        EXPECT_EQ(map.find(QStringLiteral("absent")), nullptr);
        EXPECT_EQ(map.value(QStringLiteral("absent"), 7), 7);
    }
}

TEST(OrderedMap, RemovalsKeepTheOthersInOrderAndFindable)
{
    for (const int count : {5, 12}) {
        OrderedMap<QString, int> map;
        const std::vector<QString> names = namesUpTo(count);
        for (int i = 0; i < count; ++i)
            map.insert(names[size_t(i)], i);
        EXPECT_TRUE(map.remove(names[1]));
        EXPECT_FALSE(map.remove(names[1]));
        EXPECT_TRUE(map.remove(names[size_t(count - 1)]));
        std::vector<QString> left;
        for (const auto &item : map)
            left.push_back(item.first);
        std::vector<QString> expected = names;
        expected.erase(expected.begin() + (count - 1));
        expected.erase(expected.begin() + 1);
        EXPECT_EQ(left, expected) << count;
        for (const QString &name : expected)
            EXPECT_EQ(*map.find(name), name.mid(4).toInt()) << count;
        // Added again, at the end.
        map[names[1]] = 100;
        EXPECT_EQ(map.keys().back(), names[1]);
        EXPECT_EQ(map.value(names[1]), 100);
        map.clear();
        EXPECT_TRUE(map.isEmpty());
        EXPECT_FALSE(map.contains(names[0]));
    }
}

TEST(OrderedMap, AMapOfAFewKeysHoldsNoTable)
{
    // Tens of thousands of maps of one key each (the seasons of a list whose every
    // episode is a series of its own): a hash table each took about half a kibibyte.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    std::vector<OrderedMap<int, int>> maps(10000);
    for (OrderedMap<int, int> &map : maps)
        map[1] = 1;
    const size_t perMap = (mallinfo2().uordblks - before) / maps.size();
    EXPECT_LT(perMap, 96u) << perMap << " bytes a map";
}

} // namespace
} // namespace tesk
