#pragma once

#include "core/navigation/key_input.h"

#include <QString>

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

} // namespace tesk
