#pragma once

// Older name of the Qt text printers: one definition of them, in qt_printing.h.
#include "support/qt_printing.h"
