#pragma once
#include "tick_fwd.h"
