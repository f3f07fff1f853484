#pragma once

// Shared set-up of the radio screen tests: the real index provider over a playlist
// of radio stations in a private cache folder, the real user lists, favourite cache
// and parental control over a private preference store, virtual time, and recording
// fakes for the player and the logo store.

#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/snack_bar_host.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "screens/detail/catalog_screen_test.h"
#include "screens/detail/screen_test_parts.h"
#include "screens/radio/radio_body_panel.h"
#include "support/thread_recorder.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::testing {

struct RadioStation {
    QString group;
    QString name;
    QString url;
    QString logo;
};

inline QString radioPlaylist(const QList<RadioStation> &stations)
{
    QString body = QStringLiteral("#EXTM3U\n");
    for (const RadioStation &s : stations)
        body += m3uLine(s.group, s.name, s.url, s.logo);
    return body;
}

// 20 stations: 8 of "RADIO Pop", 7 of "RADIO Rock", 5 of "RADIO Jazz", interleaved.
inline QList<RadioStation> twentyStations()
{
    QList<RadioStation> stations;
    const QStringList groups{QStringLiteral("RADIO Pop"), QStringLiteral("RADIO Rock"), QStringLiteral("RADIO Jazz")};
    int perGroup[3] = {0, 0, 0};
    const int limits[3] = {8, 7, 5};
    for (int i = 0; stations.size() < 20; ++i) {
        const int g = i % 3;
        if (perGroup[g] == limits[g])
            continue;
        ++perGroup[g];
        stations << RadioStation{groups[g], QStringLiteral("Estación %1").arg(stations.size()),
                                 QStringLiteral("http://radio.example/s/%1").arg(stations.size()),
                                 QStringLiteral("http://img.example/%1.png").arg(stations.size())};
    }
    return stations;
}

class RadioScreenTest : public CatalogScreenTest {
protected:
    // The list column's sections: menu, then radio (index 1).
    static constexpr int kRadioSection = 1;

    void SetUp() override
    {
        CatalogScreenTest::SetUp();
        cacheDir = root.path() + QStringLiteral("/cache");
        favorites = std::make_unique<FavoriteEntryCache>(&prefs.store(), lists.get());
        nav = std::make_unique<TvNavController>(kRadioSection, 2, [](int i) {
            return i == kRadioSection ? ContentType::radio : ContentType::home;
        });
        nav->configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        nav->goToSectionBody(kRadioSection, 0);
    }
    void TearDown() override
    {
        panel.reset();
        CatalogScreenTest::TearDown();
    }

    void loadPlaylist(const QList<RadioStation> &stations, bool withSection = true)
    {
        loadSections(radioPlaylist(stations), withSection ? QList{ContentSection::radio} : QList<ContentSection>());
    }

    RadioBodyPanel &mount(const std::optional<QString> &groupKey)
    {
        RadioBodyServices services;
        services.index = index.get();
        services.userContent = lists.get();
        services.favorites = favorites.get();
        services.parental = parental.get();
        services.snackBars = &snacks;
        services.play = [this](PlayableSource source) {
            played << source;
            return closedAtOnce();
        };
        services.closePlayer = [this] { ++playersClosed; };
        services.prewarmLogos = [this](QStringList urls, int batch) {
            prewarmed << urls;
            prewarmBatch = batch;
        };
        services.filter = [threads = filterThreads](const RadioFilterArgs &args) {
            threads->record(QThread::currentThread());
            return computeRadioFilter(args);
        };
        panel = std::make_unique<RadioBodyPanel>(std::move(services));
        panel->setNav(nav.get());
        panel->setGroupKey(groupKey);
        panel->start();
        return *panel;
    }

    bool press(int key, KeyInput::Phase phase = KeyInput::Phase::Down)
    {
        return panel->handleKey(keyInput(key, phase));
    }
    QString focusedName() const
    {
        const M3UEntry *station = panel->stationAtSafe(panel->focusedIndex());
        return station ? station->name : QString();
    }
    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0; i < panel->stationCount(); ++i)
            names << panel->stationAtSafe(i)->name;
        return names;
    }

    QString cacheDir;
    std::unique_ptr<FavoriteEntryCache> favorites;
    SnackBarHost snacks;
    std::unique_ptr<TvNavController> nav;
    std::unique_ptr<RadioBodyPanel> panel;
    // The threads the filter ran on (it may run in a worker).
    std::shared_ptr<ThreadRecorder> filterThreads = std::make_shared<ThreadRecorder>();
    QList<PlayableSource> played;
    int playersClosed = 0; // the screen closed the player it opened
    QList<QStringList> prewarmed;
    int prewarmBatch = 0;
};

} // namespace tesk::testing
