#pragma once

#include <QString>

class QKeyEvent;

namespace tesk {

// How a screen sees one key event: the phase of the press and the remote-control
// meaning of the key. Qt reports presses and releases with an auto-repeat flag:
//   press, not repeat   -> Down
//   press, repeat       -> Repeat (the key is held)
//   release, not repeat -> Up
//   release, repeat     -> None: X11 sends each auto-repeat as a release+press pair,
//                          and that release is not the user letting go.
struct KeyInput {
    enum class Phase { Down, Repeat, Up, None };
    enum class Action { Up, Down, Left, Right, Ok, Back, Other };

    Phase phase = Phase::None;
    Action action = Action::Other;
    int key = 0; // the Qt::Key

    static KeyInput classify(int key, bool pressed, bool autoRepeat);
    static KeyInput fromEvent(const QKeyEvent &event);

    // The remote-control meaning of a key. Back: Go Back (Qt::Key_Back, which is also
    // where the browser's Back key arrives) and Escape. OK: Select, Enter and Return.
    // Game-pad buttons (A as OK, B as Back) never arrive here: Qt 6.4 delivers no key
    // events for them.
    static Action actionOf(int key);

    bool isDown() const { return phase == Phase::Down; }
    bool isRepeat() const { return phase == Phase::Repeat; }
    // Most screens act on both; key-up and the X11 repeat release count as neither.
    bool isDownOrRepeat() const { return phase == Phase::Down || phase == Phase::Repeat; }

    // A stable name of the key for debug and timing lines ("Arrow Up", "Select", "Go Back", "Key A").
    static QString keyName(int key);
    QString name() const { return keyName(key); }
};

} // namespace tesk
