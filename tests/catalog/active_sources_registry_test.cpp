/*
 * Checks what makes two sources equal and that the registry signals real changes only. Equality
 * decides both: a new list equal to the current one is dropped, and its labels with it.
 */
#include "catalog/active_sources_registry.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;

TEST(ActiveSource, SameSourceByHashAndIdOnly)
{
    const ActiveSource source{QStringLiteral("h1"), QStringLiteral("Lista"), QStringLiteral("p1")};
    // Only the label differs. Equal sources must also have equal hashes, or hashed containers
    // would hold both.
    const ActiveSource renamed{QStringLiteral("h1"), QStringLiteral("Otra"), QStringLiteral("p1")};
    EXPECT_TRUE(source == renamed);
    EXPECT_EQ(qHash(source), qHash(renamed));
    EXPECT_FALSE(source == (ActiveSource{QStringLiteral("h2"), QStringLiteral("Lista"), QStringLiteral("p1")}));
    EXPECT_FALSE(source == (ActiveSource{QStringLiteral("h1"), QStringLiteral("Lista"), QStringLiteral("p2")}));
    EXPECT_EQ(source.toString(), QStringLiteral("ActiveSource(Lista, h1)"));
}

TEST(ActiveSourcesRegistry, NotifiesOnlyWhenTheListChanges)
{
    ActiveSourcesRegistry registry;
    QSignalSpy changed(&registry, &ActiveSourcesRegistry::changed);

    registry.clear();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(registry.hashes().isEmpty());

    registry.setSingle(QStringLiteral("h1"), QStringLiteral("Primera"), QStringLiteral("p1"));
    // Hash and id are those of the stored source, so this call is no change: no signal, and the
    // label stays `Primera`.
    registry.setSingle(QStringLiteral("h1"), QStringLiteral("Renombrada"), QStringLiteral("p1"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(registry.sources().at(0).label, QStringLiteral("Primera"));

    registry.setSingle(QStringLiteral("h2"), QStringLiteral("Primera"), QStringLiteral("p1"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(registry.hashes(), QStringList{QStringLiteral("h2")});

    // The first source equals the current one, but the list has grown to two, so it counts as a
    // change.
    registry.setSources({{QStringLiteral("h2"), {}, QStringLiteral("p1")}, {QStringLiteral("h3"), {}, QStringLiteral("p2")}});
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(registry.hashes(), (QStringList{QStringLiteral("h2"), QStringLiteral("h3")}));

    registry.clear();
    EXPECT_EQ(changed.count(), 4);
    EXPECT_TRUE(registry.sources().isEmpty());
}

TEST(ActiveSourcesRegistry, OneProcessWideInstance)
{
    EXPECT_EQ(&ActiveSourcesRegistry::instance(), &ActiveSourcesRegistry::instance());
}
