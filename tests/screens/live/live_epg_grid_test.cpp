/*
 * Checks the arithmetic of the programme grid without drawing anything: where its time axis
 * starts, how far it is scrolled for the current time, how a programme list becomes blocks, and
 * which programme covers a given moment. The expected widths follow one scale, 180 per half hour
 * or 6 per minute, over a window of 24 half hours, 4320 in all. These tests pass in fixed Madrid
 * times and compare plain values or the strings that drawn() makes. The last fixture adds a guide
 * cache and a guide service to check which of the two supplies a channel's programmes.
 */
#include "screens/live/live_epg_grid.h"

#include "content/account/playlist_account_store.h"
#include "content/epg/epg_cache.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "content/epg/live_epg_service.h"
#include "screens/live/live_channel_list_model.h"
#include "live_test_support.h"
#include "support/qt_printing.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::madrid;

namespace {

// Milliseconds, the unit of the programmes' start and stop.
constexpr qint64 kMinute = 60'000;

EpgProgram program(const QString &title, const QDateTime &start, int minutes)
{
    EpgProgram p;
    p.ch = QStringLiteral("c1");
    p.title = title;
    p.start = start.toMSecsSinceEpoch();
    p.stop = p.start + minutes * kMinute;
    return p;
}

// Each block as "width:title" ("—" for a gap), "*" marking the now block.
QStringList drawn(const EpgProgramList &programs, const QDateTime &now)
{
    // The origin comes from the same now that marks the block, so a programme that ended before
    // that half hour leaves no block.
    const qint64 origin = LiveEpgGrid::timelineStart(now).toMSecsSinceEpoch();
    QStringList out;
    for (const EpgGridBlock &block : LiveEpgGrid::mergedSlots(programs, origin, now.toMSecsSinceEpoch())) {
        // A block refers to its programme by index into the list passed in, and a negative index
        // means a gap.
        const QString title = block.program < 0 ? QStringLiteral("—") : programs[block.program].title;
        out << QString::number(block.width()) + u':' + title + (block.isNow ? QStringLiteral("*") : QString());
    }
    return out;
}

class LiveEpgGridTest : public ::testing::Test {
protected:
    // The expected clock times are local ones, so the zone has to be fixed before a test body
    // runs.
    tesk::testing::ScopedMadridTime zone;
};

struct OriginCase {
    int hour, minute, second;
    const char *origin;
    double offset;
};

TEST_F(LiveEpgGridTest, OriginIsTheLastFullOrHalfHourAndTheOffsetCountsWholeMinutes)
{
    // An offset is 6 for each whole minute since the origin: 20:29 gives 29 × 6 = 174, and
    // 20:29:59 gives the same because the seconds are dropped. 20:45:30 counts from 20:30, so 15 ×
    // 6 = 90.
    const OriginCase cases[] = {
        {20, 29, 0, "20:00", 174}, {20, 30, 0, "20:30", 0},   {20, 29, 59, "20:00", 174},
        {20, 0, 0, "20:00", 0},    {20, 45, 30, "20:30", 90}, {0, 10, 0, "00:00", 60},
    };
    for (const OriginCase &c : cases) {
        const QDateTime now = madrid(c.hour, c.minute, c.second);
        SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(LiveEpgGrid::timelineStart(now).toLocalTime().time().toString(QStringLiteral("HH:mm")),
                  QString::fromLatin1(c.origin));
        // The HH:mm text above would hide seconds left over in the origin, so they are checked
        // apart.
        EXPECT_EQ(LiveEpgGrid::timelineStart(now).toLocalTime().time().second(), 0);
        EXPECT_DOUBLE_EQ(LiveEpgGrid::scrollOffsetForNow(now), c.offset);
    }
}

// The widths of each case add up to 4320, gaps included.
struct StripCase {
    const char *name;
    EpgProgramList programs;
    QStringList blocks;
};

TEST_F(LiveEpgGridTest, BlocksMergeWholeHalfHoursByIdentity)
{
    const QDateTime now = madrid(20, 10);
    const QDateTime eight = madrid(20, 0);
    // A half hour goes whole to the first programme in list order that overlaps it, and
    // neighbouring half hours of the same programme merge. In the late start, A runs to 20:45 and
    // so takes 20:00 and 20:30 (360); B, on from 20:45 to 21:30, is left with 21:00 (180). Equal
    // titles stay apart because they are separate list entries. The marathon starts an hour before
    // the origin and ends after the window, so it is cut to 4320.
    const StripCase cases[] = {
        {"one hour then one long gap", {program("News", eight, 60)}, {"360:News*", "3960:—"}},
        {"a late start shows from the next half hour",
         {program("A", eight, 45), program("B", eight.addSecs(45 * 60), 45)},
         {"360:A*", "180:B", "3780:—"}},
        {"equal titles stay two blocks",
         {program("Same", eight, 30), program("Same", eight.addSecs(30 * 60), 30)},
         {"180:Same*", "180:Same", "3960:—"}},
        {"first in list order wins an overlap",
         {program("Listed first", eight.addSecs(10 * 60), 30), program("Starts first", eight, 30)},
         {"360:Listed first*", "3960:—"}},
        {"a gap before a programme", {program("Late", eight.addSecs(60 * 60), 30)}, {"360:—*", "180:Late", "3780:—"}},
        {"longer than the window", {program("Marathon", eight.addSecs(-3600), 24 * 60)}, {"4320:Marathon*"}},
        {"no programme at all", {}, {"4320:—*"}},
    };
    for (const StripCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn(c.programs, now), c.blocks);
    }
}

TEST_F(LiveEpgGridTest, TheNowBlockHoldsNowAndProgrammeAtIsTheFirstOverlap)
{
    const QDateTime eight = madrid(20, 0);
    const EpgProgramList programs{program("A", eight, 30), program("B", eight.addSecs(30 * 60), 90)};
    // 20:30 exactly belongs to B's block (t <= now < end).
    EXPECT_EQ(drawn(programs, madrid(20, 30)), (QStringList{"540:B*", "3780:—"}));
    const qint64 t = eight.toMSecsSinceEpoch();
    EXPECT_EQ(LiveEpgGrid::programAt(programs, t), 0);
    EXPECT_EQ(LiveEpgGrid::programAt(programs, t + 30 * kMinute), 1);
    // B ends at 22:00, exactly 120 minutes after t, so nothing overlaps from there on.
    EXPECT_EQ(LiveEpgGrid::programAt(programs, t + 120 * kMinute), -1);
    // A programme that ends exactly at t does not overlap [t, t + 30).
    EXPECT_EQ(LiveEpgGrid::programAt({program("A", eight, 30)}, t + 30 * kMinute), -1);
}

TEST_F(LiveEpgGridTest, HeaderLabelsUseA24HourClock)
{
    const QStringList labels = LiveEpgGrid::timeSlotLabels(LiveEpgGrid::timelineStart(madrid(20, 29)));
    // 24 labels half an hour apart: the ninth passes midnight, and the last is 20:00 plus 23 half
    // hours, 07:30.
    ASSERT_EQ(labels.size(), 24);
    EXPECT_EQ(labels.mid(0, 4), (QStringList{"20:00", "20:30", "21:00", "21:30"}));
    EXPECT_EQ(labels.mid(7, 2), (QStringList{"23:30", "00:00"}));
    EXPECT_EQ(labels.last(), QStringLiteral("07:30"));
}

// The rows' programmes: the shared guide's first, else the live provider's own download.
class ProgramSourceTest : public LiveEpgGridTest {
protected:
    void SetUp() override
    {
        // The store is installed before the account store is created and removed in TearDown after
        // the pending writes are flushed, so that no write is left to run without it.
        SecureStore::setInstance(&store);
        accounts = std::make_unique<PlaylistAccountStore>();
        // The download reads body when it is called, not here, so a test can fill it in after
        // SetUp. The address is ignored.
        auto fetch = [this](QString) -> QCoro::Task<std::optional<QByteArray>> { co_return QByteArray(body); };
        provider = std::make_unique<LiveEpgService>(nullptr, LiveEpgService::Services{accounts.get(), fetch});
    }
    void TearDown() override
    {
        tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
        SecureStore::setInstance(nullptr);
    }
    static M3UEntry channel()
    {
        M3UEntry entry;
        // The guides in the test use this same id as their channel key.
        entry.id = QStringLiteral("uno.es");
        entry.name = QStringLiteral("Canal Uno");
        entry.url = QStringLiteral("http://srv/1");
        return entry;
    }

    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    InMemorySecureStore store;
    QByteArray body;
    // The provider holds a bare pointer to the accounts, so it is declared after them and
    // destroyed first.
    std::unique_ptr<PlaylistAccountStore> accounts;
    std::unique_ptr<LiveEpgService> provider;
    EpgCache cache{nullptr};
};

TEST_F(ProgramSourceTest, AnEmptySharedGuideFallsBackToTheProviderSlots)
{
    const qint64 now = clock->nowMs();
    // The guide's times are written in UTC, to match the +0000 in the XML, and hold whole seconds;
    // the start compared below equals now only if the clock stands on a full second.
    const QString start = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString stop =
            QDateTime::fromMSecsSinceEpoch(now + 3600'000, Qt::UTC).toString(QStringLiteral("yyyyMMddhhmmss"));
    body = QStringLiteral("<tv><programme channel=\"uno.es\" start=\"%1 +0000\" stop=\"%2 +0000\"><title>Own "
                          "guide</title></programme></tv>")
                   .arg(start, stop)
                   .toUtf8();
    provider->prepareForUrl(QStringLiteral("http://guide.test/epg.xml"));
    tesk::testing::waitFor(provider->loadForChannel(channel().id, channel().name));

    // The cache has had no update yet, so the programme comes from the provider's download.
    const EpgProgramList fromProvider = LiveEpgGrid::resolvePrograms(channel(), cache, *provider);
    ASSERT_EQ(fromProvider.size(), 1);
    EXPECT_EQ(fromProvider[0].title, QStringLiteral("Own guide"));
    EXPECT_EQ(fromProvider[0].ch, QStringLiteral("uno.es"));
    EXPECT_EQ(fromProvider[0].start, now);

    // Starts at the same moment as the provider's programme, so both guides cover now and the
    // title tells which one was used.
    EpgProgram shared;
    shared.ch = QStringLiteral("uno.es");
    shared.title = QStringLiteral("Shared guide");
    shared.start = now;
    shared.stop = now + 1800'000;
    EpgProgramMap programs;
    programs.insert(QStringLiteral("uno.es"), {shared});
    // The channel map stays empty: the programmes are found without a channel entry. The provider
    // still holds its own guide, so the result below shows precedence, not a lack of choice.
    cache.update(EpgLibrary(EpgChannelMap(), std::move(programs)));
    const EpgProgramList fromCache = LiveEpgGrid::resolvePrograms(channel(), cache, *provider);
    ASSERT_EQ(fromCache.size(), 1);
    EXPECT_EQ(fromCache[0].title, QStringLiteral("Shared guide"));
}

} // namespace
