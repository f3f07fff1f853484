#pragma once

#include "shell/ui/key_input.h"

namespace tesk::testing {

// Key events as the settings screens see them.
inline KeyInput keyDown(int key)
{
    return KeyInput::classify(key, true, false);
}
inline KeyInput keyRepeat(int key)
{
    return KeyInput::classify(key, true, true);
}
inline KeyInput keyUp(int key)
{
    return KeyInput::classify(key, false, false);
}

} // namespace tesk::testing
