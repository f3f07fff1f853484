/*
 * Derives columns and tile height from the width: 480 with aspect 1.5 gives 4 tiles, 101.5 wide,
 * 180.25 high.
 */
#include "shell/ui/vod_layout.h"

namespace tesk {

VodLayout::Grid VodLayout::responsiveGrid(double width, double wideTileHeight, double aspect)
{
    if (width >= 600)
        return {7, 14, wideTileHeight};
    const int columns = width >= 480 ? 4 : 3;
    const double tile = (width - 32 - (columns - 1) * 14) / columns;
    return {columns, 14, tile * aspect + 18 + 10};
}

} // namespace tesk
