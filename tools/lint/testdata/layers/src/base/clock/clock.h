#pragma once
#include "base/clock/tick.h"
#include "middle/a/a.h" // refuse: up, from the lowest library
#include "missing/generated.h"
#include <vector>
