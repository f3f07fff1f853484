#include "platform/notices/user_notices.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

namespace tesk {

namespace {

struct Notices {
    std::mutex mutex;
    std::deque<UserNotices::Text> waiting;
    UserNotices::Display display;
};

Notices &notices()
{
    static Notices *all = new Notices; // posted to until the process ends
    return *all;
}

// Hands the waiting notices to the display, in the order they were posted. UI thread.
void showWaiting()
{
    Notices &all = notices();
    for (;;) {
        UserNotices::Text text;
        UserNotices::Display display;
        {
            std::lock_guard lock(all.mutex);
            if (!all.display || all.waiting.empty())
                return;
            text = std::move(all.waiting.front());
            all.waiting.pop_front();
            display = all.display;
        }
        // Outside the lock: the display may post, or set another display.
        if (!display(text())) {
            std::lock_guard lock(all.mutex);
            all.waiting.push_front(std::move(text));
            return;
        }
    }
}

} // namespace

void UserNotices::post(Text text)
{
    {
        std::lock_guard lock(notices().mutex);
        notices().waiting.push_back(std::move(text));
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &showWaiting, Qt::QueuedConnection);
}

void UserNotices::setDisplay(Display display)
{
    {
        std::lock_guard lock(notices().mutex);
        notices().display = std::move(display);
    }
    showWaiting();
}

int UserNotices::waitingCount()
{
    std::lock_guard lock(notices().mutex);
    return int(notices().waiting.size());
}

void UserNotices::resetForTesting()
{
    std::lock_guard lock(notices().mutex);
    notices().waiting.clear();
    notices().display = {};
}

} // namespace tesk
