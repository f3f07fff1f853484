/*
 * Gives each content type its fixed text; the unknown type, like a value without a case, leaves
 * the switch and ends at the last return.
 */
#include "catalog/classification/tesk_content_type.h"

namespace tesk {

QString teskContentTypeName(TeskContentType type)
{
    switch (type) {
    case TeskContentType::liveTv:
        return QStringLiteral("liveTv");
    case TeskContentType::movie:
        return QStringLiteral("movie");
    case TeskContentType::series:
        return QStringLiteral("series");
    case TeskContentType::radio:
        return QStringLiteral("radio");
    case TeskContentType::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace tesk
