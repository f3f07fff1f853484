#include "core/platform/freed_memory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace tesk {
namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

#if defined(__GLIBC__)
// Tens of mebibytes in small blocks, as a section's entry texts are, with one block
// allocated after them that stays: freeing the rest cannot shrink the heap below it, so
// without being handed back the pages would stay with the process.
TEST(FreedMemory, ReleaseReturningMemoryGivesSmallBlocksPagesBack)
{
    auto texts = std::make_unique<std::vector<QString>>();
    for (int i = 0; i < 200'000; ++i)
        texts->push_back(QString(100, u'x'));
    const QString staying(100, u'y');
    const qint64 held = residentKiB();
    ASSERT_GT(held, 40 * 1024);

    releaseReturningMemory(std::move(texts));
    workerPool().waitForDone();

    EXPECT_LT(residentKiB(), held - 30 * 1024);
    EXPECT_EQ(staying.size(), 100);
}
#endif

} // namespace
} // namespace tesk
