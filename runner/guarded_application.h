#pragma once

#include "platform/async/event_guard.h"

#include <QGuiApplication>

#include <cstdio>

namespace tesk::runner {

// The program's application object: every event is delivered under a guard, so an
// exception escaping an event handler is handed to the application's unhandled-error
// hook (or printed, before the application library is loaded) and the program goes on.
class GuardedApplication final : public QGuiApplication {
public:
    using Reporter = void (*)(const char *what);

    GuardedApplication(int &argc, char **argv) : QGuiApplication(argc, argv) {}

    void setReporter(Reporter reporter) { m_reporter = reporter; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        return deliverGuarded([&] { return QGuiApplication::notify(receiver, event); },
                              [this](const char *what) {
                                  if (m_reporter)
                                      m_reporter(what);
                                  else
                                      std::fprintf(stderr, "tesk_player: unhandled exception: %s\n", what);
                              });
    }

private:
    Reporter m_reporter = nullptr;
};

} // namespace tesk::runner
