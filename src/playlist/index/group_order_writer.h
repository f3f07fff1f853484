#pragma once

#include "catalog/grouping/group_summary.h"
#include "content/models/app_section.h"

#include <QCoro/QCoroTask>

namespace tesk {

// What may change how the playlist index orders its groups: the group-order settings
// pages set a kind of content's mode through it. The index stores the mode, rebuilds
// its group lists and tells its readers (PlaylistIndexReader::changed), where the
// pages read the mode back. The root hands it out beside the reader.
class GroupOrderWriter {
public:
    virtual ~GroupOrderWriter() = default;
    virtual QCoro::Task<> setGroupOrderMode(ContentType type, SmartGroupMode mode) = 0;
};

} // namespace tesk
