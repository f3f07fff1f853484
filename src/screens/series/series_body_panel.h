#pragma once

#include "content/models/playable_source.h"
#include "content/models/series_group.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "metadata/hero/tmdb_hero.h"
#include "screens/detail/search_detail_panel.h"
#include "screens/vod/vod_body_panel.h"
#include "screens/vod/vod_row_cache.h"
#include "screens/vod/vod_section_view.h"
#include "screens/series/season_rows.h"
#include "screens/series/series_filter.h"
#include "screens/series/series_grid_model.h"
#include "screens/series/series_playback.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class PageHost;
class ParentalControlService;
class SnackBarHost;
class PlaylistIndexReader;
class TmdbEpisodeTitles;
class UserContentStateRepository;
class VodEnrichment;
class WatchHistoryRepository;

// What the series screen works with; null members and empty functions take the
// process-wide services and the root's hosts.
struct SeriesBodyServices {
    PlaylistIndexReader *index = nullptr;
    UserContentStateRepository *userContent = nullptr;
    ParentalControlService *parental = nullptr;
    VodEnrichment *enrichment = nullptr;
    WatchHistoryRepository *history = nullptr;
    TmdbEpisodeTitles *episodeTitles = nullptr;
    SnackBarHost *snackBars = nullptr;
    // Opens a series' detail page; its view-series action runs `viewSeries` (the page
    // has closed then). Completes when the page has closed. Empty: the detail launcher
    // on `pages` (null: the root's) with `detail`'s services, its "Ver serie" closing
    // the page and showing the seasons in place.
    std::function<QCoro::Task<>(SeriesGroup series, std::function<void()> viewSeries)> openSeries;
    PageHost *pages = nullptr;
    SearchDetailServices detail;
    // The full-screen player on a source with its queue; completes when it has closed.
    std::function<QCoro::Task<>(PlayableSource, QList<PlayableSource>, int)> play;
    // Downloads poster addresses into the poster store; not awaited.
    std::function<void(QStringList)> prewarmPosters;
    // Opens an address in the system's handler when it can; false when it cannot.
    std::function<bool(QString)> openExternal;
    // The series filter (computeSeriesFilterAndSort), run in a worker.
    std::function<QList<SeriesGroup>(const SeriesFilterArgs &)> filter;
};

// The body of the series section, on two levels. The grid level shows the focused
// series' hero over a poster grid of the list column's row; OK opens the series'
// detail page, whose view-series action brings the seasons level: a larger hero with
// five actions over every season as a row of episode cards, starting on the episode
// the watch history says to continue. OK on an episode plays it with the whole series
// as the player's queue. A series another screen asked to open is shown alone.
class SeriesBodyPanel : public VodBodyPanel {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error", "empty" or "series".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *series READ seriesModel CONSTANT)
    Q_PROPERTY(tesk::SeasonRows *seasons READ seasonRows CONSTANT)
    Q_PROPERTY(int gridIndex READ gridIndex NOTIFY gridIndexChanged)
    Q_PROPERTY(bool seasonsLevel READ isSeasonsLevel NOTIFY changed)
    Q_PROPERTY(bool actionsFocused READ actionsFocused NOTIFY changed)
    Q_PROPERTY(int actionIndex READ actionIndex NOTIFY changed)
    Q_PROPERTY(bool showHint READ showHint NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString playLabel READ playLabel NOTIFY changed)
    Q_PROPERTY(QStringList actionLabels READ actionLabels NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // The hero panel of the active series: the grid's focused one, or the seasons'.
    Q_PROPERTY(tesk::TmdbSeriesHero *heroPanel READ heroPanel CONSTANT)
public:
    using Services = SeriesBodyServices;
    enum class Level { grid, seasons };
    enum class DetailFocus { heroText, actionButtons, episodes };

    static constexpr int kColumns = 7;
    static constexpr int kFirstFetches = 42;
    static constexpr int kFocusFetches = 35;
    static constexpr int kActionCount = 5;
    static constexpr int kSnackMs = 2'000;
    static constexpr double kRowStep = 191;
    static constexpr double kTopInset = 12;
    static constexpr double kHalfCard = 88.5;

    explicit SeriesBodyPanel(QObject *parent = nullptr);
    explicit SeriesBodyPanel(Services services, QObject *parent = nullptr);
    ~SeriesBodyPanel() override;

    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void tapCard(int position);
    // A tap on an episode card: the season number and the position in its season.
    Q_INVOKABLE void tapEpisode(int seasonNumber, int episodePosition);
    // A tap on one of the seasons level's five actions: focused, then run as OK runs it.
    Q_INVOKABLE void tapAction(int position);
    QCoro::Task<> loadSeries();
    // The detail page's view-series action for the focused series (also the default
    // while the program has no detail page).
    void enterSeries();

    Q_INVOKABLE static double scrollTargetFor(int gridIndex, double viewportHeight, double maxExtent);

    QString view() const { return m_viewState.view(); }
    QAbstractItemModel *seriesModel() { return &m_model; }
    SeasonRows *seasonRows() { return &m_seasons; }
    int gridIndex() const { return m_grid; }
    int seriesCount() const { return m_model.count(); }
    const SeriesGroup *seriesAt(int position) const { return m_model.seriesAt(position); }
    const SeriesGroup *activeSeries() const;
    Level level() const { return m_level; }
    bool isSeasonsLevel() const { return m_level == Level::seasons; }
    DetailFocus detailFocus() const { return m_detailFocus; }
    bool actionsFocused() const { return isSeasonsLevel() && m_detailFocus == DetailFocus::actionButtons; }
    int actionIndex() const { return m_action; }
    int seasonPosition() const { return m_seasonPos; }
    int episodePosition() const { return m_episodePos; }
    bool showHint() const;
    QString hintText() const;
    QString playLabel() const;
    QStringList actionLabels() const;
    bool isLoading() const { return m_loading; }
    QString loadingText() const;
    QString errorText() const;
    QString emptyText() const;
    TmdbSeriesHero *heroPanel() { return &m_hero; }
    QStringList cachedRowKeys() const { return m_rowCache.keys(); }
    // The resume target of the active series (kept until the series or the history changes).
    std::optional<SeriesResumeTarget> resumeTarget() const;

signals:
    void gridIndexChanged();
    // The active series changed (the hero follows it).
    void heroChanged();
    void scrollRequested();
    void jumpToTop();
    // The grid jumps, without animation, to the focused series (back from the seasons).
    void jumpToFocused();

private:
    PlaylistIndexReader &indexProvider() const override;
    QCoro::Task<> doLoad() override;
    void onNavChanged() override;
    void refreshView() override;
    bool showsNothing() const override { return m_model.count() == 0; }
    UserContentStateRepository &userContent() const;
    ParentalControlService &parental() const;
    VodEnrichment &enrichment() const;
    WatchHistoryRepository &history() const;
    SnackBarHost *snackBars() const;
    WatchHistoryLookup historyLookup() const;

    void install(QList<SeriesGroup> series);
    // The first cards' metadata entries, as many as a new list asks for at once.
    QList<M3UEntry> firstCards() const;
    void requestFirstFetches();
    void prefetchForFocus();
    void onParentalChanged();
    void onHistoryChanged();
    void applyPendingSeriesSelection();
    void grabBodyFocus();
    SeasonEpisodePosition initialSeasonEp() const;
    void setGrid(int position);
    void setLevel(Level level);
    void syncSeasonRows();
    void syncHero();
    // The grid position of the series titled `title`; -1 when the list has none.
    int positionOf(const QString &title) const;
    void openSeriesDetail(int position);
    void launchEpisode(const M3UEntryList &episodes, int position);
    void executeDetailAction(int position);
    bool gridKeys(const KeyInput &input);
    bool seasonKeys(const KeyInput &input);
    bool handleBack();
    M3UEntryList activeEpisodes() const;
    void showSnack(const QString &text) const;

    Services m_services;
    Generation m_generation;
    SeriesGridModel m_model;
    SeasonRows m_seasons;
    TmdbSeriesHero m_hero;
    int m_grid = 0;
    int m_seasonPos = 0;
    int m_episodePos = 0;
    int m_action = 0;
    Level m_level = Level::grid;
    DetailFocus m_detailFocus = DetailFocus::episodes;
    bool m_loading = false;
    VodSectionViewState m_viewState;
    VodRowCache<QList<SeriesGroup>> m_rowCache;
    // The resume target, worked out once per series and history change.
    mutable std::optional<std::optional<SeriesResumeTarget>> m_resume;
    mutable QString m_resumeFor;
};

} // namespace tesk
