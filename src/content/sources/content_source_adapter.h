#pragma once

#include "content/sources/content_source_load_result.h"
#include "content/sources/content_source_profile.h"

#include <QCoro/QCoroTask>

namespace tesk {

// Every kind of source is loaded through this one operation. Adapters report expected
// failures (network, credentials, empty answers) as results; the loader turns an
// escaping exception into an error result.
class ContentSourceAdapter {
public:
    virtual ~ContentSourceAdapter() = default;
    virtual QCoro::Task<ContentSourceLoadResult> load(ContentSourceProfile profile) = 0;

protected:
    // A result known at once, as the task `load` returns.
    static QCoro::Task<ContentSourceLoadResult> ready(ContentSourceLoadResult result) { co_return result; }
};

} // namespace tesk
