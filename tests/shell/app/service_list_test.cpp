/*
 * Follows a service list from filling it to the end of its root: entries are registered with
 * factories, attach() makes those marked WithRoot, find() makes those marked AtFirstLookup, and
 * destroying the root takes the owned ones with it. The empty QObject classes serve only as
 * distinct types, because find() looks a service up by its type. The last test checks the list
 * that RootServices builds, with one entry handed in through a static setter.
 */
#include "shell/app/service_list.h"
#include "shell/app/root_services.h"

#include <gtest/gtest.h>

#include <memory>

namespace tesk {
namespace {

class ProcessWideService : public QObject {
    Q_OBJECT
};
class EagerService : public QObject {
    Q_OBJECT
};
class LazyService : public QObject {
    Q_OBJECT
};

TEST(ServiceList, PlacesServicesInOrderAndMakesEachWhenItsRuleSays)
{
    ProcessWideService processWide;
    // The factories count their calls, which tells creation at attach() from creation at the first
    // lookup and exposes a second creation.
    int eagerMade = 0, lazyMade = 0;
    ServiceList services;
    services.processWide<ProcessWideService>(QStringLiteral("process"), [&processWide] { return &processWide; })
            .ownedByRoot<EagerService>(QStringLiteral("eager"), ServiceList::Creation::WithRoot,
                                       [&eagerMade](QObject *) {
                                           ++eagerMade;
                                           return new EagerService;
                                       })
            .ownedByRoot<LazyService>(QStringLiteral("lazy"), ServiceList::Creation::AtFirstLookup,
                                      [&lazyMade](QObject *) {
                                          ++lazyMade;
                                          return new LazyService;
                                      });
    EXPECT_EQ(services.names(), (QStringList{"process", "eager", "lazy"}));
    EXPECT_EQ(services.find<EagerService>(), nullptr) << "nothing exists before the root";

    // A QPointer turns null when its object is destroyed. Declared outside the root's scope, these
    // two can still be asked after the root is gone.
    QPointer<EagerService> eager;
    QPointer<LazyService> lazy;
    {
        QObject root;
        services.attach(&root);
        EXPECT_EQ(eagerMade, 1);
        EXPECT_EQ(lazyMade, 0) << "made before its first lookup";
        EXPECT_EQ(services.find<ProcessWideService>(), &processWide);

        lazy = services.find<LazyService>();
        ASSERT_NE(lazy, nullptr);
        EXPECT_EQ(services.find<LazyService>(), lazy);
        EXPECT_EQ(lazyMade, 1);
        eager = services.find<EagerService>();
        EXPECT_EQ(eager->parent(), &root);
        EXPECT_EQ(processWide.parent(), nullptr) << "the root must not adopt a process-wide service";
    }
    EXPECT_TRUE(eager.isNull()) << "owned services go with the root";
    EXPECT_TRUE(lazy.isNull());
}

TEST(ServiceList, AppendKeepsTheOrder)
{
    ServiceList first, second;
    first.ownedByRoot<EagerService>(QStringLiteral("a"), ServiceList::Creation::WithRoot,
                                    [](QObject *) { return new EagerService; });
    second.ownedByRoot<LazyService>(QStringLiteral("b"), ServiceList::Creation::AtFirstLookup,
                                    [](QObject *) { return new LazyService; });
    first.append(second);
    EXPECT_EQ(first.names(), (QStringList{"a", "b"}));
    QObject root;
    first.attach(&root);
    // LazyService was registered in second but is looked up through first, so append() has to
    // bring over the factory as well as the name.
    EXPECT_NE(first.find<LazyService>(), nullptr);
    EXPECT_EQ(first.find<ProcessWideService>(), nullptr);
}

// Parental control lives above the shell: the application library hands in its entry.
TEST(TeskPlaylistProviders, ListsParentalControlOnceItsEntryIsHandedIn)
{
    EXPECT_FALSE(RootServices::build().names().contains(QStringLiteral("parental control")));
    ProcessWideService parental;
    RootServices::setParentalControlEntry([&parental](ServiceList &services) {
        services.processWide<ProcessWideService>(QStringLiteral("parental control"), [&parental] { return &parental; });
    });
    ServiceList services = RootServices::build();
    // The entry is static state and refers to the local parental, so it is cleared before the test
    // can end. The list already built keeps its own copy of the service entry, as the lookup below
    // shows.
    RootServices::setParentalControlEntry({});
    EXPECT_EQ(services.names(), (QStringList{"account provider", "live guide provider", "guide cache",
                                             "playlist index", "parental control", "playlist provider", "playlist loader"}));
    QObject root;
    services.attach(&root);
    EXPECT_EQ(services.find<ProcessWideService>(), &parental);
}

} // namespace
} // namespace tesk

#include "service_list_test.moc"
#include "support/qt_printing.h"
