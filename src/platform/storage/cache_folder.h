#pragma once

#include <QString>

namespace tesk {

// The folder of the catalogue databases: "tesk_cache" in the per-user application
// data folder. The databases hold stream addresses, which may carry panel
// credentials, so the folder is kept out of the documents folder and readable by the
// owner only (the stores create it with mode 0700).
QString privateCacheFolder();

} // namespace tesk
