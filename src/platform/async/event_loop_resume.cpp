#include "platform/async/event_loop_resume.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace tesk {

namespace {

// The application object that has begun to go. A QPointer, so that a later application
// object (tests make several in one process) does not read as going.
QPointer<QCoreApplication> &endingApplication()
{
    static QPointer<QCoreApplication> application;
    return application;
}

void armEndingNote()
{
    static bool armed = false;
    if (std::exchange(armed, true))
        return;
    qAddPostRoutine(&noteApplicationEnding);
}

QList<ApplicationBoundWait *> &boundWaits()
{
    static QList<ApplicationBoundWait *> waits;
    return waits;
}

// Whether endAll is registered with the application object that is running now.
bool &endRoutineArmed()
{
    static bool armed = false;
    return armed;
}

} // namespace

ApplicationBoundWait::ApplicationBoundWait()
{
    boundWaits().append(this);
    if (!std::exchange(endRoutineArmed(), true))
        qAddPostRoutine(&ApplicationBoundWait::endAll);
}

ApplicationBoundWait::~ApplicationBoundWait()
{
    boundWaits().removeOne(this);
}

void ApplicationBoundWait::endAll()
{
    endRoutineArmed() = false;
    noteApplicationEnding();
    for (int round = 0; round < 100 && !boundWaits().isEmpty(); ++round) {
        const QList<ApplicationBoundWait *> waits = boundWaits();
        for (ApplicationBoundWait *wait : waits)
            if (boundWaits().contains(wait))
                wait->endAtApplicationEnd();
    }
}

void noteApplicationEnding()
{
    endingApplication() = QCoreApplication::instance();
}

bool applicationEnding()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || endingApplication() == app;
}

void resumeFromEventLoop(std::vector<std::coroutine_handle<>> waiters)
{
    if (waiters.empty())
        return;
    auto resumeAll = [waiters = std::move(waiters)] {
        for (auto handle : waiters)
            handle.resume();
    };
    if (applicationEnding()) {
        resumeAll();
        return;
    }
    armEndingNote();
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(resumeAll), Qt::QueuedConnection);
}

} // namespace tesk
