#pragma once

#include "catalog/classification/group_order_kind.h"
#include "content/models/media_item.h"

#include <QStringList>

#include <optional>

namespace tesk {

// One item of the active library as the classification sees it.
struct ClassifiedMediaItem {
    MediaItem item;
    GroupOrderKind contentType = GroupOrderKind::unknown;
    QString normalizedCategory;
    QString providerCategory; // the item's group, else the normalised category
    bool isAdult = false;
    QStringList tags;            // type name, "adult" when adult, the group when not empty
    QStringList smartCategories; // keyword labels, in the order found

    ClassifiedMediaItem copyWith(QStringList newSmartCategories) const
    {
        ClassifiedMediaItem copy = *this;
        copy.smartCategories = std::move(newSmartCategories);
        return copy;
    }
};

// The classification's reading of a MediaItem's attributes.
namespace MediaItemClassificationExt {
// "stream-url", else "url", else empty.
QString streamUrl(const MediaItem &item);
// "tvg-name", or none.
std::optional<QString> tvgName(const MediaItem &item);
} // namespace MediaItemClassificationExt

class CategoryNormalizer {
public:
    // Separators ("|", "_", "-") as blanks, blanks collapsed; "Sin Categoría" for a blank text.
    static QString normalize(const QString &text);
    // Lower case, runs outside "a"-"z" and "0"-"9" as one "_", no "_" at either end.
    static QString safeId(const QString &text);
};

class SmartCategoryClassifier {
public:
    static QStringList detectSmartCategories(const ClassifiedMediaItem &item);
};

class MediaClassifier {
public:
    static ClassifiedMediaItem classify(const MediaItem &media, GroupOrderKind type);
};

} // namespace tesk
