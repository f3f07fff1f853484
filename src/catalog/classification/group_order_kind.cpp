/*
 * Gives each content kind its fixed text; the unknown kind, like a value without a case, leaves
 * the switch and ends at the last return.
 */
#include "catalog/classification/group_order_kind.h"

namespace tesk {

QString groupOrderKindName(GroupOrderKind type)
{
    switch (type) {
    case GroupOrderKind::liveTv:
        return QStringLiteral("liveTv");
    case GroupOrderKind::movie:
        return QStringLiteral("movie");
    case GroupOrderKind::series:
        return QStringLiteral("series");
    case GroupOrderKind::radio:
        return QStringLiteral("radio");
    case GroupOrderKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace tesk
