#include "base/clock/clock.h"
#include "middle/a/a.h"
#include "side/side.h" // refuse: below, but top does not link side
