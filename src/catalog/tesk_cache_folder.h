#pragma once

// The cache folder moved down to the content library (the programme guide cache
// lives beside the databases); this header keeps older include paths working.
#include "content/epg/tesk_cache_folder.h"
