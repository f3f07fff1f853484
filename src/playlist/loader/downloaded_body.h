#pragma once

// A list's body as the loader downloaded it again for the index: the same record the
// source adapters give.
#include "content/sources/downloaded_body.h"
