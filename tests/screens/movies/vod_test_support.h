#pragma once

// Shared set-up of the films and series screen tests: the real index provider, the
// catalogue store and user lists over a playlist in a private folder, parental control
// and watch history of their own, virtual time, and recording fakes for the detail
// page, the player, the enrichment and the poster prewarming.

#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "screens/detail/catalog_screen_test.h"
#include "screens/vod/vod_enrichment.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tesk::testing {

// The enrichment as a list of calls ("clearQueue", "warm 42 Alfa", "fetches 42 Alfa",
// "fetch! Alfa"); it holds the records a test gives it and says which lookups are open.
class RecordingEnrichment final : public VodEnrichment {
public:
    QStringList calls;
    QHash<QString, VisualMetadata> records;
    QSet<QString> open;

    void clearQueue() override { calls << QStringLiteral("clearQueue"); }
    void warmFromDiskEntries(const QList<M3UEntry> &entries, int count) override
    {
        calls << QStringLiteral("warm %1 n=%2 %3").arg(count).arg(entries.size()).arg(firstName(entries));
    }
    void enqueueFetches(const QList<M3UEntry> &entries, bool isMovie, int count) override
    {
        calls << QStringLiteral("fetches %1 %2 n=%3 %4").arg(isMovie ? "movie" : "tv").arg(count).arg(entries.size()).arg(firstName(entries));
    }
    void enqueueFetch(const M3UEntry &entry, bool isMovie, bool immediate) override
    {
        calls << QStringLiteral("fetch %1%2 %3").arg(isMovie ? "movie" : "tv", immediate ? "!" : "", entry.name);
    }
    void cancelPending() override { calls << QStringLiteral("cancelPending"); }
    std::optional<VisualMetadata> metadataFor(const QString &contentId) const override
    {
        const auto found = records.constFind(contentId);
        return found == records.constEnd() ? std::nullopt : std::optional<VisualMetadata>(*found);
    }
    bool isLookupOpen(const QString &contentId) const override { return open.contains(contentId); }

private:
    static QString firstName(const QList<M3UEntry> &entries) { return entries.isEmpty() ? QString() : entries.first().name; }
};

class VodScreenTest : public CatalogScreenTest {
protected:
    // The list column's sections: home, films (1), series (2).
    static constexpr int kMoviesSection = 1;
    static constexpr int kSeriesSection = 2;

    void SetUp() override
    {
        CatalogScreenTest::SetUp();
        history = openHistory(QStringLiteral("history/tesk_watch_history.db"));
        nav = std::make_unique<TvNavController>(kMoviesSection, 3, [](int i) {
            return i == kMoviesSection ? ContentType::movies : i == kSeriesSection ? ContentType::series : ContentType::home;
        });
        nav->configureMenu({0, 1, 2}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }

    // Indexes `body`, loads `section` and, for films, waits until the store holds them.
    void loadPlaylist(const QString &body, ContentSection section)
    {
        loadSections(body, {section});
        if (section == ContentSection::movies) {
            const QString hash = *index->currentHash();
            ASSERT_TRUE(driveUntil([&] {
                return !index->isLoadInFlight() && sqlHasMovies(hash);
            }));
        }
    }
    bool sqlHasMovies(const QString &hash) { return wait(sql->hasSection(hash, ContentSection::movies)); }

    std::unique_ptr<WatchHistoryRepository> history;
    RecordingEnrichment enrichment;
    SnackBarHost snacks{nullptr};
    std::unique_ptr<TvNavController> nav;
};

} // namespace tesk::testing
