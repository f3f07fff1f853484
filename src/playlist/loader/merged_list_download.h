#pragma once

// A list downloaded again by the loader (the update check, the index's feed, a lost body
// file): the body the first load indexed, free catalogue included, and its hash.

#include "content/network/http_probe_result.h"
#include "content/sources/downloaded_body.h"

#include <QCoro/QCoroTask>

namespace tesk {

struct MergedListDownload {
    DownloadedBody body;
    HttpProbeResult probe;
    // The download before the merge: empty, or a playlist (M3uValidation).
    bool downloadIsEmpty = true;
    bool downloadIsList = false;
};

// Downloads `address` and appends the free catalogue's lines as the M3U adapter does,
// keeping the body as its UTF-8 bytes when it came as that form. None when the download
// fails.
QCoro::Task<std::optional<MergedListDownload>> downloadMergedList(QString address);

} // namespace tesk
