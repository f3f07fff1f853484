#pragma once

#include "shell/ui/key_input.h"

namespace tesk {

// The cursor of a settings page that draws its own rows: Up and Down move it one row,
// never past either end. True when it moved.
inline bool stepRowCursor(int &row, int rowCount, KeyInput::Action action)
{
    const int next = row + (action == KeyInput::Action::Down ? 1 : action == KeyInput::Action::Up ? -1 : 0);
    if (next == row || next < 0 || next >= rowCount)
        return false;
    row = next;
    return true;
}

} // namespace tesk
