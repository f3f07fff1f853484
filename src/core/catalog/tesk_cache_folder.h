#pragma once

// The cache folder moved down to the content library (the programme guide cache
// lives beside the databases); this header keeps older include paths working.
#include "core/cache/epg/tesk_cache_folder.h"
