#pragma once

// The set-up the screen tests share: texts in Spanish, virtual time, a private folder
// with the real index provider over the catalogue store, its mirror and the section
// cache, and the real user lists and parental control over a private preference store
// and secret store; the watch history when asked. Each screen's fixture builds its
// panel, navigation and fakes on it.

#include "catalog/active_sources_registry.h"
#include "catalog/library_mirror_store.h"
#include "catalog/catalog_entry_store.h"
#include "playlist/index/lazy_section_cache.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/clock.h"
#include "platform/storage/secure_store.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "playback/history/watch_history_repository.h"
#include "playback/history/watch_history_store.h"
#include "playlist/index/lazy_playlist_index.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tesk::testing {

class CatalogScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousLocale = AppStrings::currentLocale();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        ASSERT_TRUE(root.isValid());
        LazySectionCache::setDirectory(root.path() + QStringLiteral("/cache"));
        sql = std::make_unique<CatalogEntryStore>(root.path() + QStringLiteral("/db"));
        mirror = std::make_unique<LibraryMirrorStore>(root.path() + QStringLiteral("/db"));
        index = std::make_unique<LazyPlaylistIndex>(
                LazyPlaylistIndex::Services{sql.get(), &registry, mirror.get()});
        lists = std::make_unique<UserContentStateRepository>(&prefs.store());
        parental = std::make_unique<ParentalControlService>(&secrets, &prefs.store());
        wait(parental->init());
        wait(lists->load());
    }
    // A screen's fixture ends its panel first: nothing may still read the index.
    void TearDown() override
    {
        if (index) {
            // A films write of the index goes on in the store after the index has gone,
            // on this clock and the store's thread: the store must outlive it.
            drive(index->waitForFilmWrites());
            drive(index->waitForBackgroundWrites());
        }
        index.reset();
        LazySectionCache::setDirectory(QString());
        AppStrings::setCurrentLocale(previousLocale);
    }

    template <typename T>
    T wait(QCoro::Task<T> task)
    {
        return tesk::testing::waitFor(std::move(task));
    }
    // Runs `task` to its end while virtual time moves on.
    template <typename T>
    T drive(QCoro::Task<T> task)
    {
        EXPECT_TRUE(pumpUntil([&] {
            clock->advance(10);
            return task.isReady();
        }));
        return wait(std::move(task));
    }
    bool driveUntil(const std::function<bool()> &done)
    {
        return pumpUntil([&] {
            clock->advance(10);
            return done();
        });
    }

    // Indexes `body` and loads `sections` while virtual time moves on.
    void loadSections(const QString &body, const QList<ContentSection> &sections)
    {
        drive(index->loadFromString(body));
        for (ContentSection section : sections)
            drive(index->loadSection(section));
    }
    // The real watch history in a file `fileName` of the private folder, opened.
    std::unique_ptr<WatchHistoryRepository> openHistory(const QString &fileName)
    {
        auto history = std::make_unique<WatchHistoryRepository>(
                std::make_unique<WatchHistoryStore>(root.path() + u'/' + fileName), &prefs.store());
        wait(history->initialize());
        return history;
    }

    QString previousLocale;
    QTemporaryDir root;
    ScopedManualClock clock;
    ScopedPreferences prefs;
    InMemorySecureStore secrets;
    std::unique_ptr<CatalogEntryStore> sql;
    std::unique_ptr<LibraryMirrorStore> mirror;
    ActiveSourcesRegistry registry;
    std::unique_ptr<LazyPlaylistIndex> index;
    std::unique_ptr<UserContentStateRepository> lists;
    std::unique_ptr<ParentalControlService> parental;
};

} // namespace tesk::testing
