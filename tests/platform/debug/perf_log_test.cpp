/*
 * Checks the timing log through its captured output: the tests send lines through PerfLog and read
 * them back from LogCapture, either raw with their time prefix or as bare texts. The capture is
 * shared by the tests, so they clear it before logging. No test sleeps or expects an exact time;
 * clock readings taken before and after the calls bound the logged values.
 */
#include "platform/debug/perf_log.h"
#include "support/log_capture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesk {
namespace {

using testing::LogCapture;

// The raw timing lines captured so far ("+<ms>ms <text>").
QStringList perfLines()
{
    // The pattern wants digits and a space after the unit, so other captured log lines are left
    // out.
    static const QRegularExpression shape(QStringLiteral("^\\+\\d+ms "));
    QStringList out;
    for (const QString &line : LogCapture::lines())
        if (shape.match(line).hasMatch())
            out << line;
    return out;
}

qint64 prefixMs(const QString &line)
{
    // In "+12ms NAV up" the unit starts at index 3, so mid(1, 2) gives "12", without the plus
    // sign.
    return line.mid(1, line.indexOf(QLatin1String("ms ")) - 1).toLongLong();
}

TEST(TeskPerfTest, LinesCarryTheWholeMillisecondsSinceFirstUse)
{
    LogCapture::clear();
    const qint64 before = PerfLog::sinceStartMs();
    PerfLog::_emit(QStringLiteral("NAV down"));
    PerfLog::_emit(QStringLiteral("NAV up"));
    const qint64 after = PerfLog::sinceStartMs();

    const QStringList lines = perfLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("ms NAV down"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QLatin1String("ms NAV up"))) << lines[1].toStdString();
    // One time base for every line: the prefixes grow with the time since first use.
    EXPECT_GE(prefixMs(lines[0]), before);
    EXPECT_LE(prefixMs(lines[0]), prefixMs(lines[1]));
    EXPECT_LE(prefixMs(lines[1]), after);
    EXPECT_EQ(LogCapture::perfTexts(), (QStringList{QStringLiteral("NAV down"), QStringLiteral("NAV up")}));
}

TEST(TeskPerfTest, LogSendsTheLabelAndTheStopwatchTime)
{
    LogCapture::clear();
    QElapsedTimer stopwatch;
    stopwatch.start();
    // Read before and after the call, the same stopwatch gives the range in which the logged value
    // must lie, however slow the machine is.
    const qint64 least = stopwatch.elapsed();
    PerfLog::log(QStringLiteral("LOAD playlist"), stopwatch);
    const qint64 most = stopwatch.elapsed();

    const QStringList texts = LogCapture::perfTexts();
    ASSERT_EQ(texts.size(), 1);
    static const QRegularExpression shape(QStringLiteral("^LOAD playlist: (\\d+) ms$"));
    const QRegularExpressionMatch match = shape.match(texts[0]);
    ASSERT_TRUE(match.hasMatch()) << texts[0].toStdString();
    EXPECT_GE(match.captured(1).toLongLong(), least);
    EXPECT_LE(match.captured(1).toLongLong(), most);
}

TEST(TeskPerfTest, AThousandLinesWithoutAnyListenerNeitherFailNorWarn)
{
    LogCapture::clear();
    for (int i = 0; i < 1000; ++i)
        EXPECT_NO_THROW(PerfLog::_emit(QStringLiteral("BURST ") + QString::number(i)));
    // The raw line count below must be 1000 too, so one extra warning would fail the test.
    EXPECT_EQ(LogCapture::perfTexts().size(), 1000);
    // Nothing but the timing lines themselves.
    EXPECT_EQ(LogCapture::lines().size(), 1000);
}

} // namespace
} // namespace tesk
