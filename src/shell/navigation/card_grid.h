#pragma once

#include "shell/ui/key_input.h"

#include <functional>

namespace tesk {

class TvNavController;

// The grids of cards of the section screens (films, series, radio): cards laid out
// `columns` to a row, the focus on one of them.

// Follows an arrow key from the card at `focused` of `count`. Right and Down go to
// `moveTo` with the card they reach and do nothing past the grid's end; Left on a row's
// first card and Up on the first row hand the keys to the shell's chrome
// (`nav.revealChrome()`). False for any other key.
bool followGridArrow(KeyInput::Action action, int focused, int count, int columns, TvNavController &nav,
                     const std::function<void(int)> &moveTo);

// The scroll offset that puts the row of card `index` in the middle of a viewport
// `viewportHeight` high, rows being `rowStep` apart and the first row's middle
// `firstRowMiddle` below the grid's top; kept within 0 and `maxExtent`.
double gridRowCentreOffset(int index, int columns, double rowStep, double firstRowMiddle, double viewportHeight,
                           double maxExtent);

} // namespace tesk
