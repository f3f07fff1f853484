/*
 * Covers the path from a media item to the filters shown for a library. MediaClassifier turns an
 * item into labels and tags, DynamicFilterBuilder counts those labels over many items, and
 * ClassifiedCatalogService does both for a whole library in a worker and reports through its
 * signals. The service tests run on a manual clock: time moves only through advance(), and
 * pumpUntil() must then run the event loop so that finished work can arrive.
 */
#include "catalog/classification/classified_catalog_service.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"
#include "catalog/utf8_text.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace tesk;

namespace {

// The attribute map is attached even when no attributes are given, so items built here never carry
// a null one.
MediaItem media(const char *title, const char *group, std::initializer_list<std::pair<const char *, const char *>> attrs = {})
{
    MediaItem item;
    item.title = q(title);
    item.group = q(group);
    auto map = std::make_shared<ContentAttributes>();
    for (const auto &[key, value] : attrs)
        map->insert(q(key), q(value));
    item.attrs = map;
    return item;
}

struct LabelCase {
    const char *title;
    const char *group;
    GroupOrderKind type;
    QStringList labels;
};

TEST(Classification, SmartCategoryTable)
{
    // The labels are compared as ordered lists, with the one for the type first. "uk" gives
    // "English" between two blanks, as in "sky uk sport", but not at the very start of "uk sport".
    // "Film 1949 1950" gets "1950" alone: 1949 is passed over and the search goes on to the next
    // year. An unknown type gives no labels.
    const LabelCase cases[] = {
        {"Matrix 1999", "", GroupOrderKind::movie, {q("All Movies"), q("1999")}},
        {"uk sport", "", GroupOrderKind::liveTv, {q("All Channels"), q("Sports")}},
        {"sky uk sport", "", GroupOrderKind::liveTv, {q("All Channels"), q("Sports"), q("English")}},
        {"Canal Locales", "Noticias", GroupOrderKind::liveTv, {q("All Channels"), q("News"), q("Local")}},
        {"Niños 4K", "Acción", GroupOrderKind::series, {q("All Series"), q("Action"), q("Kids"), q("4K")}},
        {"Radio Uno", "", GroupOrderKind::radio, {q("All Radio")}},
        {"Anything", "", GroupOrderKind::unknown, {}},
        {"Film 1949 1950", "", GroupOrderKind::movie, {q("All Movies"), q("1950")}},
    };
    for (const LabelCase &c : cases)
        EXPECT_EQ(MediaClassifier::classify(media(c.title, c.group), c.type).smartCategories, c.labels) << c.title;
}

TEST(Classification, AnAdultFilmGetsOnlyItsTypeAndAdult)
{
    // The title holds a year that would give a label of its own, as "Matrix 1999" does in the
    // table above. Here the adult mark keeps it out.
    const ClassifiedMediaItem adult =
        MediaClassifier::classify(media("Drama Comedy 2020", "Cine", {{"adult", "1"}}), GroupOrderKind::movie);
    EXPECT_TRUE(adult.isAdult);
    EXPECT_EQ(adult.smartCategories, (QStringList{q("All Movies"), q("Adult")}));
    EXPECT_EQ(adult.tags, (QStringList{q("movie"), q("adult"), q("Cine")}));
    // The keyword stands in the stream address alone; title and group are harmless.
    const ClassifiedMediaItem byAddress = MediaClassifier::classify(
        media("Uno", "Cine", {{"stream-url", "http://srv/xxx/1"}}), GroupOrderKind::liveTv);
    EXPECT_TRUE(byAddress.isAdult);
}

TEST(Classification, CategoriesAreNormalisedAndCounted)
{
    const ClassifiedMediaItem item =
        MediaClassifier::classify(media("Uno", "Acción | Películas_HD"), GroupOrderKind::movie);
    // The bar and the underscore become blanks and runs of blanks shrink to one, while
    // providerCategory keeps the text as the provider wrote it.
    EXPECT_EQ(item.normalizedCategory, q("Acción Películas HD"));
    EXPECT_EQ(item.providerCategory, q("Acción | Películas_HD"));
    const ClassifiedMediaItem blank = MediaClassifier::classify(media("Dos", ""), GroupOrderKind::movie);
    EXPECT_EQ(blank.normalizedCategory, q("Sin Categoría"));
    EXPECT_EQ(blank.providerCategory, q("Sin Categoría"));
    // The outer blanks and the closing "!!" leave no underscore behind. The "ó" becomes one, and
    // so does the whole run " & ", which gives "acci" + "_" + "n" + "_" + "aventura".
    EXPECT_EQ(CategoryNormalizer::safeId(q("  Acción & Aventura!! ")), q("acci_n_aventura"));

    // The blank item has "Sin Categoría" as both its normalised and its provider category, yet the
    // count below is 1: an item counts once for a label, however many of its fields hold it.
    const DynamicFilterList filters = DynamicFilterBuilder().buildFilters({item, blank});
    QStringList labels;
    for (const DynamicFilter &filter : filters)
        labels << filter.label + u'=' + QString::number(filter.count);
    // Equal priority and count: in the order first counted.
    EXPECT_EQ(labels, (QStringList{q("All Movies=2"), q("Action=1"), q("Acción Películas HD=1"),
                                   q("Acción | Películas_HD=1"), q("Sin Categoría=1")}));
}

TEST(Classification, FilterPriorityBeforeCount)
{
    ClassifiedMediaItemList items;
    // Five items against one: if the count came first, "Western" would lead the list. "Kids" must
    // still stand before it, and "Adult" after it.
    for (int i = 0; i < 5; ++i) {
        ClassifiedMediaItem item;
        item.normalizedCategory = q("Western");
        item.providerCategory = q("Western");
        items << item;
    }
    ClassifiedMediaItem kids;
    kids.normalizedCategory = q("Kids");
    kids.providerCategory = q("Kids");
    kids.smartCategories = {q("Adult")};
    items << kids;
    const DynamicFilterList filters = DynamicFilterBuilder().buildFilters(items);
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0].label, q("Kids"));
    EXPECT_EQ(filters[1].label, q("Western"));
    EXPECT_EQ(filters[1].count, 5);
    EXPECT_EQ(filters[2].label, q("Adult"));
}

// A library of `films` films in groups of 100 and one adult film.
ContentLibrary library(int films, const char *tag)
{
    ContentLibrary lib;
    ContentGroup group;
    for (int i = 0; i < films; ++i) {
        // A new group starts at 0, 100, 200 and so on. At 0 there is no finished group to store
        // yet.
        if (i % 100 == 0) {
            if (i > 0)
                lib.mo << group;
            group = ContentGroup{q(tag) + QString::number(i), q("Drama"), {}, {}};
        }
        auto film = std::make_shared<MovieItem>();
        film->id = QString::number(i);
        film->title = q("Film ") + QString::number(i);
        group.items << film;
    }
    // The loop stores a group only when the next one starts, so the last is added here. For 1999
    // films that is the twentieth group, with 99 films.
    lib.mo << group;
    // The adult item goes into another list than the films. It raises classifiedCount by one but
    // leaves the count of "All Movies" at `films`.
    auto adult = std::make_shared<MovieItem>();
    adult->id = q("x");
    adult->title = q("Hot XXX");
    lib.se << ContentGroup{q("s"), q("Series"), {}, {adult}};
    return lib;
}

// A film that tells which thread let go of it last.
ContentItemPtr filmFreedOn(std::shared_ptr<std::atomic<QThread *>> freedOn)
{
    // The deleter runs on the thread that drops the last reference, so the thread is noted there.
    // The flag is captured by value and so lives at least as long as the film.
    return std::shared_ptr<MovieItem>(new MovieItem, [freedOn](MovieItem *film) {
        freedOn->store(QThread::currentThread());
        delete film;
    });
}

class ClassificationService : public ::testing::Test {
protected:
    // Runs the event loop and virtual time until `done`.
    bool pumpUntil(const std::function<bool()> &done) { return tesk::testing::pumpUntil(done); }
    // Members are built in this order and destroyed in reverse, so the preferences and the manual
    // clock are in place before the service exists and outlast it.
    tesk::testing::ScopedPreferences preferences;
    ScopedManualClock clock;
    ClassifiedCatalogService service{nullptr};
};

TEST_F(ClassificationService, BurstsGiveOneRebuildOfTheLastLibraryTwoSecondsAfterIt)
{
    QList<ClassificationOutcome> outcomes;
    QObject::connect(&service, &ClassifiedCatalogService::rebuilt,
                     [&](const ClassificationOutcome &outcome) { outcomes << outcome; });
    service.scheduleRebuild(library(10, "a"));
    clock->advance(1000);
    service.scheduleRebuild(library(20, "b"));
    // The second call came at 1000 and restarted the delay, so the rebuild is due at 3000. This
    // step reaches 2999, where a delay still counted from the first call would have run out at
    // 2000.
    clock->advance(1999);
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_FALSE(service.rebuilding());
    clock->advance(1);
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.isEmpty(); }));
    // Time for a second rebuild to show itself, should the first call have left one waiting.
    clock->advance(5000);
    QCoreApplication::processEvents();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].classifiedCount, 21); // the second library, its adult item included
    // The adult item takes no part in the filters.
    for (const DynamicFilter &filter : outcomes[0].filters)
        EXPECT_NE(filter.label, q("Adult"));
    EXPECT_EQ(outcomes[0].movieFilters.first().label, q("All Movies"));
    EXPECT_EQ(outcomes[0].movieFilters.first().count, 20);
    EXPECT_FALSE(service.rebuilding());
}

// However large the library, the UI thread gives one turn and then waits for the
// worker: no classify call runs on it (2,000 items used to give six turns there).
TEST_F(ClassificationService, ClassifiesInTheWorker)
{
    QList<ClassificationOutcome> outcomes;
    QObject::connect(&service, &ClassifiedCatalogService::rebuilt,
                     [&](const ClassificationOutcome &outcome) { outcomes << outcome; });
    // The counter is static and keeps what earlier tests added, so only the difference says
    // something about this rebuild.
    const quint64 before = ClassifiedCatalogService::rebuildYields().count();
    auto rebuild = service.rebuildFromLibrary(library(1999, "a"), service.generation());
    ASSERT_TRUE(pumpUntil([&] { return !outcomes.isEmpty(); }));
    EXPECT_EQ(ClassifiedCatalogService::rebuildYields().count() - before, 1u);
    EXPECT_EQ(outcomes[0].classifiedCount, 2000); // its adult item included
    EXPECT_EQ(outcomes[0].movieFilters.first().label, q("All Movies"));
    EXPECT_EQ(outcomes[0].movieFilters.first().count, 1999);
}

// Freeing a library of a few hundred thousand items takes tens of milliseconds: the
// service lets go of its share in a worker, whether it classified the library or a
// newer one came first.
TEST_F(ClassificationService, LetsGoOfALibraryInAWorker)
{
    for (const bool superseded : {false, true}) {
        SCOPED_TRACE(superseded ? "superseded" : "classified");
        auto freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
        ContentLibrary watched = library(10, "w");
        watched.mo.first().items << filmFreedOn(freedOn);
        // Moved, so that the test keeps no share of the library. A copy held here would be the
        // last owner, and the film would be freed on the test's own thread.
        service.scheduleRebuild(std::move(watched));
        if (superseded)
            service.scheduleRebuild(library(5, "n"));
        clock->advance(2000);
        // Waits for the service to be idle as well: a superseded library can be freed before the
        // newer one is classified, and the next round must start with nothing running.
        ASSERT_TRUE(pumpUntil([&] { return freedOn->load() != nullptr && !service.rebuilding(); }));
        EXPECT_NE(freedOn->load(), QThread::currentThread());
    }
}

TEST_F(ClassificationService, ClearStopsARunningRebuildAndTellsListenersOnce)
{
    int changes = 0;
    int rebuilds = 0;
    QObject::connect(&service, &ClassifiedCatalogService::changed, [&] { ++changes; });
    QObject::connect(&service, &ClassifiedCatalogService::rebuilt, [&] { ++rebuilds; });
    const quint64 before = ClassifiedCatalogService::rebuildYields().count();
    auto rebuild = service.rebuildFromLibrary(library(20000, "a"), service.generation());
    // A higher count means that the rebuild has given its turn and is under way, so clear() meets
    // running work and not a rebuild that has yet to start.
    ASSERT_TRUE(pumpUntil([&] { return ClassifiedCatalogService::rebuildYields().count() > before; }));
    service.clear();
    ASSERT_TRUE(pumpUntil([&] { return !service.rebuilding(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rebuilds, 0);
    // With false the service clears without telling its listeners, so the count stays at 1.
    service.clear(false);
    EXPECT_EQ(changes, 1);
}

TEST_F(ClassificationService, ARebuildArrivingDuringAnotherReschedulesItself)
{
    int rebuilds = 0;
    QObject::connect(&service, &ClassifiedCatalogService::rebuilt, [&] { ++rebuilds; });
    auto first = service.rebuildFromLibrary(library(2000, "a"), service.generation());
    // The flag is set before the call returns, without the event loop running. The second call
    // below therefore meets a running rebuild.
    ASSERT_TRUE(service.rebuilding());
    auto second = service.rebuildFromLibrary(library(5, "b"), service.generation());
    ASSERT_TRUE(pumpUntil([&] { return !service.rebuilding(); }));
    EXPECT_EQ(rebuilds, 0); // the first found itself abandoned
    // Virtual time has stood still until now, so the second library could not have been rebuilt
    // earlier. It waits the same two seconds as one handed to scheduleRebuild().
    clock->advance(2000);
    ASSERT_TRUE(pumpUntil([&] { return rebuilds == 1; }));
}

} // namespace
