#pragma once

#include "shell/ui/key_input.h"

#include <QObject>

#include <functional>

namespace tesk {

class ClockTimer;

// OK tapped or held, as the screens read it: a key-down arms a timer; when it fires
// with OK still down, `onHold` runs and the release that follows does nothing; a
// release before then is a tap. Auto-repeats (and X11's release inside one) leave the
// key held. The timer runs on the injectable clock.
class OkHold : public QObject {
    Q_OBJECT
public:
    OkHold(qint64 holdMs, std::function<void()> onHold, QObject *parent);

    // Takes one OK key event; true when it is the release of a tap.
    bool tapped(const KeyInput &input);
    // Forgets a press in progress (the screen lost the keys or closes).
    void cancel();
    bool isHeld() const { return m_down; }

private:
    qint64 m_holdMs;
    std::function<void()> m_onHold;
    ClockTimer *m_timer;
    bool m_down = false;
    bool m_fired = false;
};

} // namespace tesk
