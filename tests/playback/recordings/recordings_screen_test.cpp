// The recordings screen over a real recordings folder: which files it lists and how,
// the long press that asks to delete, OK that plays through the VOD player, and a
// folder that cannot be read.
#include "../player_test_harness.h"

#include "playback/engine/screen_wake_lock.h"
#include "shell/ui/confirm_dialog.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "playback/recordings/recordings_screen.h"
#include "support/log_capture.h"
#include "support/qstring_printer.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>


#include <gtest/gtest.h>

using namespace tesk;
using namespace tesk::testing;

namespace {

// Unlike a press-only helper, this one also makes releases, which the screen needs to tell a short
// OK from a held one.
KeyInput key(int k, bool pressed, bool autoRepeat = false)
{
    return KeyInput::classify(k, pressed, autoRepeat);
}

// Writes files into the folder the recordings service itself reports, then opens the screen over
// it. Dialogs, pages and snack bars are real hosts that the tests inspect.
struct RecordingsTest : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(PlaybackFixtures::instance().ready) << PlaybackFixtures::instance().error.toStdString();
        LogCapture::clear();
        folder = tesk::testing::waitFor(harness.recordings.recordingsDirectory());
    }
    void TearDown() override
    {
        // The screen is closed before the pages it may have pushed. Each player still on the stack
        // is closed before it is popped, and the loop ends when the stack is empty.
        if (screen)
            screen->close();
        while (pages.top()) {
            if (auto *player = qobject_cast<VideoPlayerScreen *>(pages.top()))
                player->close();
            pages.pop(pages.top());
        }
    }
    void write(const QString &name, const QByteArray &bytes, const QDateTime &modified)
    {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Buffered bytes must reach the disk before the time is set; written later, they would
        // move the modification time to now and upset the newest-first order.
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    RecordingsScreen &open()
    {
        RecordingsScreen::Services services;
        services.recordings = &harness.recordings;
        services.dialogs = &dialogs;
        services.pages = &pages;
        services.player.player = harness.services();
        services.player.snackBars = &snacks;
        services.player.wakeLock = &wakeLock;
        screen = std::make_unique<RecordingsScreen>(services);
        // Waits for the first listing, so tests can read the items straight away.
        tesk::testing::waitFor(screen->load());
        return *screen;
    }
    static QDateTime at(int day, int hour, int minute)
    {
        // Local time, because the screen's date text is expected in local time; the expected
        // strings then hold in any time zone.
        return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::LocalTime);
    }

    // Declared first so that it is destroyed last, after everything that may still read the clock.
    // It stays empty in tests that run on real time.
    std::unique_ptr<ScopedManualClock> manualClock;
    PlayerHarness harness;
    QString folder;
    DialogHost dialogs{nullptr};
    PageHost pages{nullptr};
    SnackBarHost snacks{nullptr};
    ScreenWakeLock wakeLock{nullptr};
    std::unique_ptr<RecordingsScreen> screen;
};

struct RecordingsOnManualClock : RecordingsTest {
    // Runs before SetUp(), so the manual clock is already in place when the screen is made.
    RecordingsOnManualClock() { manualClock = std::make_unique<ScopedManualClock>(); }
};

} // namespace

TEST_F(RecordingsTest, ListsTransportStreamFilesNewestFirstWithDateAndSize)
{
    // 1048576 bytes are 1024 x 1024 and show as "1.0 MB"; the 1023 bytes of the next file stay
    // below the first step and show as "1023 B".
    write(QStringLiteral("vod_b.ts"), QByteArray(1048576, 'x'), at(5, 21, 7));
    write(QStringLiteral("a.TS"), QByteArray(1023, 'x'), at(4, 9, 30));
    write(QStringLiteral("c.mp4"), QByteArray(10, 'x'), at(6, 10, 0));
    // Without the "live_" prefix and the extension nothing is left, so this file is listed with an
    // empty name.
    write(QStringLiteral("live_.ts"), QByteArray(2048, 'x'), at(1, 8, 5));
    // A folder with a matching name is counted in the log line but not listed: total=5 covers all
    // the entries, ts=4 leaves out c.mp4, and 3 items remain once this folder is dropped.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub.ts")));

    RecordingsScreen &s = open();
    ASSERT_EQ(s.items().size(), 3);
    EXPECT_EQ(s.items()[0].name, QStringLiteral("b"));
    EXPECT_EQ(s.items()[1].name, QStringLiteral("a"));
    EXPECT_EQ(s.items()[2].name, QString());
    const QVariantList rows = s.itemList();
    EXPECT_EQ(rows[0].toMap().value("detail").toString(), QStringLiteral("05/03/2024 21:07   ·   1.0 MB"));
    EXPECT_EQ(rows[1].toMap().value("detail").toString(), QStringLiteral("04/03/2024 09:30   ·   1023 B"));
    EXPECT_EQ(s.countText(), QStringLiteral("3 · en este dispositivo"));
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("REC list dir=") + folder + QStringLiteral(" total=5 ts=4")).size(), 1);
    // The path is cut at backslashes too, then the prefix and extension go and underscores become
    // spaces.
    EXPECT_EQ(RecordingsScreen::prettyName(QStringLiteral("C:\\x\\live_Canal_Uno_2024.ts")), QStringLiteral("Canal Uno 2024"));
}

TEST_F(RecordingsOnManualClock, AHeldOkAsksToDeleteAndNeverPlays)
{
    write(QStringLiteral("vod_b.ts"), QByteArray(100, 'x'), at(5, 21, 7));
    RecordingsScreen &s = open();
    ASSERT_EQ(s.items().size(), 1);

    // A release whose press this screen never saw, and the X11 repeat release, do nothing.
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, false)));
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, false, true)));
    EXPECT_EQ(pages.count(), 0);

    // The press starts the hold and the auto-repeat does not play anything. Moving the clock 600
    // ms forward without a release is enough to bring up the question.
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, true)));
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, true, true)));
    manualClock->clock.advance(600);
    ASSERT_TRUE(waitUntil([&] { return dialogs.top() != nullptr; }));
    auto *dialog = qobject_cast<ConfirmDialogController *>(dialogs.top());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->message(), QStringLiteral("b"));
    // The release that ends the hold is taken but must not count as an OK, so no player page
    // appears.
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, false)));
    EXPECT_EQ(pages.count(), 0);

    // Right moves to the button that confirms, and Return presses it; the missing file below shows
    // that the deletion took place.
    dialog->handleKey(key(Qt::Key_Right, true));
    dialog->handleKey(key(Qt::Key_Return, true));
    // Both conditions are needed: an empty list alone could be seen while the folder is still
    // being read again.
    ASSERT_TRUE(waitUntil([&] { return s.items().isEmpty() && !s.isLoading(); }));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("vod_b.ts"))));
    EXPECT_EQ(s.countText(), QStringLiteral("0 · en este dispositivo"));
}

TEST_F(RecordingsTest, OkPlaysTheRecordingInTheVodPlayer)
{
    // Real media this time, since the player has to decode it for the position to advance.
    write(QStringLiteral("vod_film.ts"), PlaybackFixtures::instance().transportStream, at(5, 21, 7));
    RecordingsScreen &s = open();
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, true)));
    // Playback starts from the release, because a press alone may still turn into a hold.
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Return, false)));
    ASSERT_TRUE(waitUntil([&] { return pages.top() != nullptr; }));
    auto *player = qobject_cast<VideoPlayerScreen *>(pages.top());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->title(), QStringLiteral("film"));
    // A position past half a second shows that the recording is really playing, not merely opened.
    EXPECT_TRUE(waitUntil([&] { return player->positionMs() > 500; }));
}

TEST_F(RecordingsTest, AFolderThatCannotBeReadShowsTheEmptyList)
{
    // The recordings folder's place is taken by a file: it can be neither made nor read.
    QTemporaryDir elsewhere;
    QFile blocker(QDir(elsewhere.path()).filePath(QStringLiteral("TESK_Recordings")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // From here `folder`, resolved in SetUp(), no longer names the directory the service uses.
    harness.recordings.setParentFolder(elsewhere.path());
    RecordingsScreen &s = open();
    EXPECT_TRUE(s.items().isEmpty());
    EXPECT_FALSE(s.isLoading());
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("REC list dir ERROR: ")).size(), 1);
    QSignalSpy closes(&s, &PageController::closeNow);
    // With no item to act on, OK is passed on as unhandled, while Escape still closes the screen,
    // once.
    EXPECT_FALSE(s.handleKey(key(Qt::Key_Return, true)));
    EXPECT_TRUE(s.handleKey(key(Qt::Key_Escape, true)));
    EXPECT_EQ(closes.count(), 1);
}
