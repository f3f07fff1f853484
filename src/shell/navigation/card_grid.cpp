/*
 * Turns arrow keys and card indexes into moves and scroll offsets for a grid filled row by row,
 * keeping no state. Both functions divide by `columns`, which must not be zero.
 */
#include "shell/navigation/card_grid.h"

#include "shell/navigation/tv_nav_controller.h"

#include <QtGlobal>

namespace tesk {

bool followGridArrow(KeyInput::Action action, int focused, int count, int columns, TvNavController &nav,
                     const std::function<void(int)> &moveTo)
{
    switch (action) {
    case KeyInput::Action::Right:
        if (focused + 1 < count)
            moveTo(focused + 1);
        return true;
    case KeyInput::Action::Left:
        if (focused % columns == 0)
            nav.revealChrome();
        else
            moveTo(focused - 1);
        return true;
    case KeyInput::Action::Down:
        // With 10 cards in 4 columns, Down from card 5 reaches 9; from 6 the target 10 does not
        // exist, so the focus stays and the key still counts as handled.
        if (focused + columns < count)
            moveTo(focused + columns);
        return true;
    case KeyInput::Action::Up:
        if (focused < columns)
            nav.revealChrome();
        else
            moveTo(focused - columns);
        return true;
    default:
        return false;
    }
}

double gridRowCentreOffset(int index, int columns, double rowStep, double firstRowMiddle, double viewportHeight,
                           double maxExtent)
{
    const double target = (index / columns) * rowStep + firstRowMiddle - viewportHeight / 2;
    // qBound needs an upper limit not below the lower one, so a negative maxExtent counts as 0.
    return qBound(0.0, target, qMax(0.0, maxExtent));
}

} // namespace tesk
