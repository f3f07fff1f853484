#pragma once

#include "core/navigation/key_input.h"

#include <QString>
#include <QStringList>

namespace tesk {

// The on-screen keyboard as the playlist manager uses it to edit one input: it starts
// on the input's text, takes every key while editing and says when ✓ or Back ended
// the editing. Without one, the view forwards a real keyboard's characters instead.
class PlaylistTextEntry {
public:
    enum class Result { handled, notHandled, finished };
    virtual ~PlaylistTextEntry() = default;
    virtual void start(const QString &text) = 0;
    virtual QString text() const = 0;
    virtual Result handleKey(const KeyInput &input) = 0;
};

// The symbols the keyboard offers while a source is typed: the 32 printable ASCII
// punctuation characters in code order, so addresses (":", "/", "-", "_", "~", "?",
// "&", "=") and passwords can be typed.
QStringList playlistKeyboardSymbols();

} // namespace tesk
