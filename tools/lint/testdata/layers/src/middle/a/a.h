#pragma once
#include "base/clock/clock.h"
#include "middle/b/b.h" // refuse: a and b of one library include each other
