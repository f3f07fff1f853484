#pragma once
#include "middle/a/a.h"
