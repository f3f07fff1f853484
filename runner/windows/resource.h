// Resource ids shared by resources.rc and the code.
#pragma once

#define IDI_APP_ICON 101
