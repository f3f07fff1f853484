#pragma once

#include "content/models/m3u_entry.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "metadata/hero/tmdb_hero.h"
#include "screens/vod/vod_body_panel.h"
#include "screens/vod/vod_row_cache.h"
#include "screens/vod/vod_section_view.h"
#include "screens/movies/movie_grid_model.h"
#include "screens/movies/movies_filter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class ActiveSourcesRegistry;
class CatalogEntryStore;
class ParentalControlService;
class PlaylistIndexReader;
class UserContentStateRepository;
class VodEnrichment;

// What the films screen works with; null members and empty functions take the
// process-wide services and the root's pages.
struct MoviesBodyServices {
    PlaylistIndexReader *index = nullptr;
    CatalogEntryStore *catalogSql = nullptr;
    ActiveSourcesRegistry *activeSources = nullptr;
    UserContentStateRepository *userContent = nullptr;
    ParentalControlService *parental = nullptr;
    VodEnrichment *enrichment = nullptr;
    // Opens a film's detail page; completes when it has closed.
    std::function<QCoro::Task<>(M3UEntry)> openEntry;
    // Downloads poster addresses into the poster store; not awaited.
    std::function<void(QStringList)> prewarmPosters;
    // The films filter (computeMoviesFilterAndSort); runs in a worker, so it must own
    // what it touches.
    std::function<QList<int>(const MoviesFilterArgs &)> filter;
};

// The body of the films section: the hero of the focused film over a poster grid of
// the list column's row (7 columns). Plain provider-group rows, pinned and recent rows
// come from the catalogue store when it holds the active list's films, everything
// else from the index's films filtered in a worker; the last 12 plain rows are kept.
// OK opens the film's detail page; Back is the shell's.
class MoviesBodyPanel : public VodBodyPanel {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error", "empty" or "movies".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *movies READ movieModel CONSTANT)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // The hero panel of the focused film, with the key hint while the body has the keys.
    Q_PROPERTY(tesk::TmdbMovieHero *heroPanel READ heroPanel CONSTANT)
public:
    using Services = MoviesBodyServices;

    static constexpr int kColumns = 7;
    static constexpr int kFirstFetches = 42;
    static constexpr int kFocusFetches = 35;
    // After the last row read from the catalogue store, the heap is trimmed this late.
    static constexpr qint64 kStoreRowsFreedDelayMs = 1'500;
    // Grid geometry: cards 177 high, 14 apart, 12 below the grid's top.
    static constexpr double kRowStep = 191;
    static constexpr double kTopInset = 12;
    static constexpr double kHalfCard = 88.5;

    explicit MoviesBodyPanel(QObject *parent = nullptr);
    explicit MoviesBodyPanel(Services services, QObject *parent = nullptr);
    ~MoviesBodyPanel() override;

    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void tapCard(int position);
    QCoro::Task<> loadMovies();

    // The offset that centres the focused card's row in the viewport.
    Q_INVOKABLE static double scrollTargetFor(int focusedIndex, double viewportHeight, double maxExtent);

    QString view() const { return m_viewState.view(); }
    QAbstractItemModel *movieModel() { return &m_model; }
    int focusedIndex() const { return m_focused; }
    int movieCount() const { return m_model.count(); }
    const M3UEntry *movieAt(int position) const { return m_model.entryAt(position); }
    bool isLoading() const { return m_loading; }
    QString loadingText() const;
    QString errorText() const;
    QString emptyText() const;
    TmdbMovieHero *heroPanel() { return &m_hero; }
    // The labels in the row cache, oldest first (tests and diagnostics).
    QStringList cachedRowKeys() const { return m_rowCache.keys(); }
    // The number of the last load (its timing lines carry it).
    quint64 loadNumber() const { return m_generation.current(); }

signals:
    void focusedIndexChanged();
    void scrollRequested();
    void jumpToTop();

private:
    PlaylistIndexReader &indexProvider() const override;
    QCoro::Task<> doLoad() override;
    void onNavChanged() override;
    void refreshView() override;
    bool showsNothing() const override { return m_model.count() == 0; }

    struct CachedRow {
        M3UEntryList entries;
        QList<int> visible;
    };
    // A row as the filter's worker hands it back: what it shows (the section's own films
    // for a group the store read) and the store's rows to let go. (A constructor of its
    // own: GCC 12 destroys an aggregate that a co_await statement makes twice.)
    struct FilteredRow {
        FilteredRow() = default;
        M3UEntryList entries;
        QList<int> visible;
        M3UEntryList rowsRead;
    };

    CatalogEntryStore &catalogSql() const;
    ActiveSourcesRegistry &activeSources() const;
    UserContentStateRepository &userContent() const;
    ParentalControlService &parental() const;
    VodEnrichment &enrichment() const;

    void install(M3UEntryList entries, QList<int> visible);
    // The first cards' metadata entries, as many as a new list asks for at once.
    QList<M3UEntry> firstCards() const;
    void requestFirstFetches();
    void prefetchForFocus();
    void onParentalChanged();
    void moveTo(int position);
    void syncHero();
    void openFocused();
    QString topThree() const;
    void perf(const QString &text, std::optional<quint64> load = std::nullopt) const;

    Services m_services;
    Generation m_generation;
    MovieGridModel m_model;
    TmdbMovieHero m_hero;
    int m_focused = 0;
    bool m_loading = false;
    VodSectionViewState m_viewState;
    VodRowCache<CachedRow> m_rowCache;
    QElapsedTimer m_stopwatch;
};

} // namespace tesk
