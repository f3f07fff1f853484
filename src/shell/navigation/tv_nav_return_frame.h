#pragma once

#include "shell/navigation/tv_nav_types.h"

namespace tesk {

// A saved focus state of the shell, pushed before a jump into another section so that
// Back returns to where the user was.
struct TvNavReturnFrame {
    int openIndex = 0;
    int listIndex = 0;
    TvNavLayer layer = TvNavLayer::menu;
    TvMenuSlot menuSlot = TvMenuSlot::main;
    int menuIndex = 0;
    bool chromeVisible = true;
    bool listColumnVisible = false;

    friend bool operator==(const TvNavReturnFrame &, const TvNavReturnFrame &) = default;
};

} // namespace tesk
