#pragma once

#include "screens/ads/house_ad.h"
#include "content/models/playable_source.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"
#include "screens/home/home_rail_builder.h"
#include "screens/home/home_slides.h"

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class AdsService;
class ClockTimer;
class ContentLocator;
class ParentalControlService;
class SnackBarHost;
class PlaylistIndexReader;
class TmdbEnrichmentService;
class UserContentStateRepository;

// What the home screen works with; null members and empty functions take the
// process-wide services and the root's hosts.
struct HomeBillboardServices {
    PlaylistIndexReader *index = nullptr;
    UserContentStateRepository *userContent = nullptr;
    ParentalControlService *parental = nullptr;
    AdsService *ads = nullptr;
    TmdbEnrichmentService *enrichment = nullptr;
    SnackBarHost *snackBars = nullptr;
    ContentLocator *locator = nullptr;
    // Opens the full-screen player; completes when it has closed.
    std::function<QCoro::Task<>(PlayableSource)> play;
    // Open a title's detail page; complete when it has closed.
    std::function<QCoro::Task<>(M3UEntry)> openEntry;
    std::function<QCoro::Task<>(SeriesGroup)> openSeries;
    // The film and series picks of the rail builder (tests record where they run).
    HomeRailBuilder::Context picks;
};

// The body of the home section: a full-size billboard that rotates through the newest
// films and the series with new episodes of the active playlist, with house ads
// between them. Each slide offers "Ver ahora", "Más info" and "Ver más". Titles of
// groups that parental control hides are left out. Its first refresh also makes the
// index load its other sections in the background, live first.
class HomeBillboardPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    // "loading", "empty", "content" or "ad".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
    Q_PROPERTY(int slideCount READ slideCount NOTIFY changed)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int focusedButton READ focusedButton NOTIFY changed)
    Q_PROPERTY(QStringList buttons READ buttons NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(QString kicker READ kicker NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The content id of the slide's title (its enriched record), empty when none.
    Q_PROPERTY(QString contentId READ contentId NOTIFY changed)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY changed)
    Q_PROPERTY(QString adImage READ adImage NOTIFY changed)
    Q_PROPERTY(QString adTitle READ adTitle NOTIFY changed)
    Q_PROPERTY(QString adSubtitle READ adSubtitle NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString adTag READ adTag CONSTANT)
public:
    using Services = HomeBillboardServices;

    static constexpr qint64 kContentSlideSeconds = 8;
    static constexpr qint64 kMinUserDelaySeconds = 15;
    static constexpr qint64 kMaxUserDelaySeconds = 60;
    // A timer delay below a second would turn the billboard as fast as the loop runs.
    static constexpr qint64 kMinTimerDelaySeconds = 1;
    static constexpr qint64 kIndexDebounceMs = 400;
    static constexpr int kPrefetchSlides = 4;
    // The toolkit's usual time for a snack bar.
    static constexpr int kSnackMs = 4'000;

    explicit HomeBillboardPanel(QObject *parent = nullptr);
    explicit HomeBillboardPanel(Services services, QObject *parent = nullptr);
    ~HomeBillboardPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);

    // The screen is shown: asks the ad service to start, and runs the first refresh
    // (the view calls it once built).
    Q_INVOKABLE void start();
    bool handleKey(const KeyInput &input) override;
    // A tap on a button: focus it and run it.
    Q_INVOKABLE void tapButton(int index);

    // Rebuilds the slides from the index; a refresh asked while one runs runs once
    // more after it.
    QCoro::Task<> refresh(bool firstBoot = false);

    QString view() const;
    bool bodyFocused() const;
    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    int slideCount() const { return int(m_slides.size()); }
    int currentIndex() const { return m_current; }
    int focusedButton() const { return m_focusedButton; }
    const QList<HomeSlide> &slides() const { return m_slides; }
    const std::optional<HouseAd> &currentAd() const { return m_currentAd; }
    QStringList buttons() const;
    QString badge() const;
    QString kicker() const;
    QString title() const;
    QString contentId() const;
    QString imageUrl() const;
    // Only a web address: an ad's picture is never read from the program or the disk.
    QString adImage() const;
    QString adTitle() const { return m_currentAd ? m_currentAd->title.value_or(QString()) : QString(); }
    QString adSubtitle() const { return m_currentAd ? m_currentAd->subtitle.value_or(QString()) : QString(); }
    QString hint() const;
    QString emptyText() const;
    QString adTag() const;
    // How many refreshes have run to their end (tests and benchmarks).
    int refreshCount() const { return m_refreshCount; }

signals:
    void changed();
    void navChanged();
    // The view takes the keyboard focus (the body layer got it, or a page closed).
    void focusRequested();

private:
    PlaylistIndexReader &indexProvider() const;
    UserContentStateRepository &userContent() const;
    ParentalControlService &parental() const;
    AdsService &ads() const;
    TmdbEnrichmentService &enrichment() const;
    ContentLocator &locator() const;
    SnackBarHost *snackBars() const;
    bool indexReady() const;
    const HomeRailItem *currentItem() const;

    QCoro::Task<> runRefresh(bool firstBoot);
    QCoro::Task<> refreshOnce(bool firstBoot);
    QList<HomeRailItem> withoutBlockedGroups(const QList<HomeRailItem> &items);
    void requestRefresh(bool firstBoot);
    void armRotation(qint64 seconds);
    void advance(int delta, bool fromTimer = false);
    void prefetchAround(int start);
    QCoro::Task<> preloadSections();
    void activate();
    void onNavChanged();
    void onIndexChanged();
    void onParentalChanged();

    Services m_services;
    QPointer<TvNavController> m_nav;
    QList<HomeSlide> m_slides;
    QString m_signature;
    int m_current = 0;
    int m_focusedButton = 0;
    std::optional<HouseAd> m_currentAd;
    bool m_loading = true;
    bool m_firstRefreshStarted = false;
    bool m_refreshing = false;
    bool m_refreshPending = false;
    bool m_pendingFirstBoot = false;
    bool m_disposed = false;
    int m_refreshCount = 0;
    std::optional<QList<HomeRailItem>> m_cachedFilms;
    std::optional<QList<HomeRailItem>> m_cachedSeries;
    qint64 m_cachedGeneration = -1;
    std::shared_ptr<HomeRailBuilder::EntryRails> m_entryRails = std::make_shared<HomeRailBuilder::EntryRails>();
    ClockTimer *m_rotation = nullptr;
    ClockTimer *m_indexDebounce = nullptr;
};

} // namespace tesk
