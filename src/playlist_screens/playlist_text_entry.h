#pragma once

#include "shell/ui/key_input.h"
#include "shell/ui/on_screen_keyboard_controller.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace tesk {

// The on-screen keyboard as the playlist manager uses it to edit one input, so that a
// remote alone can type names, addresses, user names and passwords: it starts on the
// input's text, takes every remote key while editing, and ✓ or Back end the editing
// with the typed text. A real keyboard's characters still reach the page (the keys this
// entry leaves alone) and go into the same text through setText(). UI thread.
class PlaylistTextEntry {
public:
    enum class Result { handled, notHandled, finished };

    PlaylistTextEntry();
    ~PlaylistTextEntry();

    // Opens the keyboard on `text` with its focus on the first key.
    void start(const QString &text);
    // The text changed outside the keyboard: the focus stays where it is.
    void setText(const QString &text) { m_keyboard->setText(text); }
    QString text() const { return m_keyboard->text(); }
    Result handleKey(const KeyInput &input);
    // What the view draws.
    OnScreenKeyboardController *keyboard() const { return m_keyboard.get(); }

private:
    std::unique_ptr<OnScreenKeyboardController> m_keyboard;
};

// The symbols the keyboard offers while a source is typed: the 32 printable ASCII
// punctuation characters in code order, so addresses (":", "/", "-", "_", "~", "?",
// "&", "=") and passwords can be typed.
QStringList playlistKeyboardSymbols();

} // namespace tesk
