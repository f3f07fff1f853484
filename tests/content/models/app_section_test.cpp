/*
 * Guards two contracts of the section model. The first walks the Qt meta-enum of `ContentType` and
 * pins both the number and the name of each kind; the second builds sections that differ in one
 * field and checks that equality and hashing look at the id alone.
 */
#include "content/models/app_section.h"
#include "support/qt_printing.h"

#include <QMetaEnum>
#include <QSet>

#include <gtest/gtest.h>

namespace tesk {
namespace {

TEST(ContentType, KindsKeepTheirFixedPositions)
{
    // Other parts compare kinds by position; a reordering must fail here.
    const QMetaEnum meta = QMetaEnum::fromType<ContentType>();
    QStringList names;
    for (int i = 0; i < meta.keyCount(); ++i) {
        // The index runs in declaration order, so an explicit value that leaves a gap or repeats a
        // number fails here.
        EXPECT_EQ(meta.value(i), i);
        names << QString::fromLatin1(meta.key(i));
    }
    EXPECT_EQ(names, (QStringList{"home", "liveTv", "movies", "series", "radio", "games", "favorites", "search",
                                  "settings", "refresh", "weather", "profile"}));
}

TEST(AppSection, SectionsAreTheSameByIdAlone)
{
    const AppSection prototypeLive{QStringLiteral("live_tv"), QStringLiteral("Canales"), ContentType::liveTv,
                                   QStringLiteral("live_tv_rounded"), true};
    const AppSection live{QStringLiteral("live_tv"), QStringLiteral("Live TV"), ContentType::liveTv,
                          QStringLiteral("live_tv_rounded"), true};
    const AppSection movies{QStringLiteral("movies"), QStringLiteral("Live TV"), ContentType::liveTv,
                            QStringLiteral("live_tv_rounded"), true};
    EXPECT_EQ(prototypeLive, live);
    EXPECT_NE(live, movies);
    // Three go in and two remain, which needs `qHash` to agree with `==`: "Canales" and "Live TV"
    // share the id `live_tv`.
    EXPECT_EQ(QSet<AppSection>({prototypeLive, live, movies}).size(), 2);
}

} // namespace
} // namespace tesk
