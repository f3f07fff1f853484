#pragma once

#include <QHashFunctions>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace tesk {

namespace ContentTypes {
Q_NAMESPACE

// The kinds of the shell's sections. Other parts compare kinds by their position,
// so the order is fixed. games and favorites exist but no section of those kinds is built.
enum class ContentType {
    home,
    liveTv,
    movies,
    series,
    radio,
    games,
    favorites,
    search,
    settings,
    refresh,
    weather,
    profile,
};
Q_ENUM_NS(ContentType)

} // namespace ContentTypes

using ContentTypes::ContentType;

// One section of the shell's menu. Immutable; two sections are the same section
// when their ids are equal, whatever their titles (the live section has two titles).
struct AppSection {
    QString id;
    // Spanish title, used only when no translated section title exists.
    QString title;
    ContentType type = ContentType::home;
    // The name of the section's icon in the product's icon set.
    QString icon;
    bool enabled = true;

    friend bool operator==(const AppSection &a, const AppSection &b) { return a.id == b.id; }
    friend bool operator!=(const AppSection &a, const AppSection &b) { return !(a == b); }
};

inline size_t qHash(const AppSection &section, size_t seed = 0) noexcept
{
    return qHash(section.id, seed);
}

using AppSectionList = QList<AppSection>;

} // namespace tesk

Q_DECLARE_METATYPE(tesk::AppSection)
