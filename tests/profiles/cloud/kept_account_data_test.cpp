#include "profiles/cloud/kept_account_data.h"

#include "support/full_disk_write.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tesk;

// An account's kept data is all that is left of it on the device while another account
// signs in: a full disk keeps the earlier copy whole and says it could not write.
TEST(KeptAccountData, AFullDiskKeepsTheEarlierCopyAndSaysItFailed)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("kept_accounts"));
    const Json earlier = json::parse(R"({"scopes":{"my_list":["a"]},"lists":{},"sync":{}})").value();
    const Json later = json::parse(R"({"scopes":{"my_list":["a","b"]},"lists":{"fav":["x"]},"sync":{"t":"1"}})").value();
    ASSERT_TRUE(tesk::testing::waitFor(KeptAccountData::keep(folder, QStringLiteral("user-1"), earlier)));
    EXPECT_TRUE(tesk::testing::failsWholeOnAFullDiskThenLands(folder, [&] {
        return tesk::testing::waitFor(KeptAccountData::keep(folder, QStringLiteral("user-1"), later));
    }));
    EXPECT_EQ(tesk::testing::waitFor(KeptAccountData::read(folder, QStringLiteral("user-1"))), later);
}
