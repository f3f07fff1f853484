/*
 * Turns Qt key codes and press flags into the phase and action that screens act on, and names keys
 * for log lines. fromEvent() unpacks a QKeyEvent and hands it to classify(), which sets the phase
 * and asks actionOf() for the action. The functions keep no state, so a result depends only on the
 * arguments.
 */
#include "shell/ui/key_input.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace tesk {

KeyInput KeyInput::classify(int key, bool pressed, bool autoRepeat)
{
    // A release flagged as auto-repeat matches neither branch below and must keep this value. A
    // held Enter, by contrast, gives Repeat with Action::Ok.
    Phase phase = Phase::None;
    if (pressed)
        phase = autoRepeat ? Phase::Repeat : Phase::Down;
    else if (!autoRepeat)
        phase = Phase::Up;
    return KeyInput{phase, actionOf(key), key};
}

KeyInput KeyInput::fromEvent(const QKeyEvent &event)
{
    const bool pressed = event.type() == QEvent::KeyPress;
    // Other event types, such as ShortcutOverride, also carry a QKeyEvent. Without this check they
    // would pass for releases and reach the screens as Up.
    if (!pressed && event.type() != QEvent::KeyRelease)
        return KeyInput{Phase::None, Action::Other, event.key()};
    return classify(event.key(), pressed, event.isAutoRepeat());
}

KeyInput::Action KeyInput::actionOf(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return Action::Up;
    case Qt::Key_Down:
        return Action::Down;
    case Qt::Key_Left:
        return Action::Left;
    case Qt::Key_Right:
        return Action::Right;
    // Qt has separate codes for the main Return key and the keypad Enter, so both are listed.
    case Qt::Key_Select:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        return Action::Ok;
    case Qt::Key_Back:
    case Qt::Key_Escape:
        return Action::Back;
    default:
        return Action::Other;
    }
}

// Keys that actionOf() merges keep separate names here, so a log line shows which button was
// really pressed.
QString KeyInput::keyName(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return QStringLiteral("Arrow Up");
    case Qt::Key_Down:
        return QStringLiteral("Arrow Down");
    case Qt::Key_Left:
        return QStringLiteral("Arrow Left");
    case Qt::Key_Right:
        return QStringLiteral("Arrow Right");
    case Qt::Key_Select:
        return QStringLiteral("Select");
    case Qt::Key_Enter:
        return QStringLiteral("Numpad Enter");
    case Qt::Key_Return:
        return QStringLiteral("Enter");
    case Qt::Key_Back:
        return QStringLiteral("Go Back");
    case Qt::Key_Escape:
        return QStringLiteral("Escape");
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Menu:
        return QStringLiteral("Context Menu");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Tab:
        return QStringLiteral("Tab");
    case Qt::Key_MediaPlay:
        return QStringLiteral("Media Play");
    case Qt::Key_MediaPause:
        return QStringLiteral("Media Pause");
    case Qt::Key_MediaTogglePlayPause:
        return QStringLiteral("Media Play Pause");
    case 0:
    case Qt::Key_unknown:
        return QStringLiteral("Unknown");
    default:
        break;
    }
    // PortableText is not translated, so the names stay the same in every interface language.
    // Qt::Key_A gives "Key A"; a code without text falls back to hexadecimal, as 300 would to "Key
    // 0x12c".
    const QString text = QKeySequence(key).toString(QKeySequence::PortableText);
    return text.isEmpty() ? QStringLiteral("Key 0x") + QString::number(key, 16) : QStringLiteral("Key ") + text;
}

} // namespace tesk
