#pragma once

#include "shell/ui/key_input.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tesk {

// Base of every screen controller that handles remote-control keys. The QML view
// forwards its key events unchanged:
//   Keys.onPressed: (event) => event.accepted = controller.keyPressed(event.key, event.isAutoRepeat)
//   Keys.onReleased: (event) => event.accepted = controller.keyReleased(event.key, event.isAutoRepeat)
// and the controller decides in handleKey(), which tests call directly.
class KeyController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

    Q_INVOKABLE bool keyPressed(int key, bool autoRepeat) { return handleKey(KeyInput::classify(key, true, autoRepeat)); }
    Q_INVOKABLE bool keyReleased(int key, bool autoRepeat)
    {
        return handleKey(KeyInput::classify(key, false, autoRepeat));
    }

    // Returns whether the key was handled (a handled key does not travel further).
    virtual bool handleKey(const KeyInput &input) = 0;
};

} // namespace tesk
