#include "platform/async/signal_wait.h"

#include "platform/async/async.h"
#include "support/second_process.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>

using namespace tesk;

namespace {

// The signal waited for: its argument is of no use to the wait.
void send(QObject *sender)
{
    sender->setObjectName(sender->objectName() + u'x');
}

QCoro::Task<> waitForSignal(QObject *sender, std::optional<bool> *came)
{
    const bool arrived = co_await signalUnlessEnding(sender, &QObject::objectNameChanged);
    *came = arrived;
}

} // namespace

// The waiter resumes once, from the event loop (never inside the emission, whose sender
// it may go on to delete), with true when the signal came and false when its sender
// went first.
TEST(SignalWait, EndsWithTheSignalOrWithItsSender)
{
    QObject sender;
    std::optional<bool> came;
    auto waiting = waitForSignal(&sender, &came);
    send(&sender);
    EXPECT_FALSE(came.has_value()) << "resumed inside the emission";
    QCoreApplication::processEvents();
    EXPECT_EQ(came, std::optional<bool>(true));
    send(&sender);
    QCoreApplication::processEvents();

    auto going = std::make_unique<QObject>();
    std::optional<bool> ended;
    auto orphaned = waitForSignal(going.get(), &ended);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended.has_value());
    going.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ended, std::optional<bool>(false));
}

// When the application object goes, no signal can be delivered any more: a wait still
// parked ends then with false, and a signal that came in the last turn, whose resume
// the event loop would have run, still resumes its waiter with true. The second process
// leaves both waits parked at the end of its test and prints how each ended.
TEST(SignalWait, WaitsStillParkedEndWithTheApplication)
{
    QByteArray output;
    ASSERT_TRUE(tesk::testing::secondProcessPasses(QStringLiteral("SignalWait.ParkedWaitsInASecondProcess"),
                                                   "TESK_PARKED_SIGNAL_WAITS", QStringLiteral("1"), &output));
    EXPECT_TRUE(output.contains("silent sender: ended, signal came: no")) << output.toStdString();
    EXPECT_TRUE(output.contains("late sender: ended, signal came: yes")) << output.toStdString();
}

namespace {

QCoro::Task<> reportHowItEnds(QObject *sender, const char *name)
{
    const bool arrived = co_await signalUnlessEnding(sender, &QObject::objectNameChanged);
    std::printf("%s: ended, signal came: %s\n", name, arrived ? "yes" : "no");
    std::fflush(stdout);
}

QObject *lateSender()
{
    static QObject *const sender = new QObject; // lives as long as the process
    return sender;
}

// Runs as the application object goes, before the waits are ended (post routines run
// last added first): the signal comes when no event loop will run again.
void sendLate()
{
    send(lateSender());
}

} // namespace

TEST(SignalWait, ParkedWaitsInASecondProcess)
{
    if (!qEnvironmentVariableIsSet("TESK_PARKED_SIGNAL_WAITS"))
        GTEST_SKIP() << "the second process of WaitsStillParkedEndWithTheApplication";
    static QObject *const silent = new QObject; // never sends
    detach(reportHowItEnds(silent, "silent sender"), "silent sender");
    detach(reportHowItEnds(lateSender(), "late sender"), "late sender");
    qAddPostRoutine(&sendLate);
}
