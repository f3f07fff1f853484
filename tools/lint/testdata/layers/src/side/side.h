#pragma once
#include "base/clock/tick.h"
