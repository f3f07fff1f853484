#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/playable_source.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "shell/ui/key_controller.h"
#include "screens/section/section_load_guard.h"
#include "screens/section/section_row_key.h"
#include "screens/radio/radio_filter.h"
#include "screens/radio/radio_station_model.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class FavoriteEntryCache;
class OkHold;
class PageController;
class ParentalControlService;
class SnackBarHost;
class PlaylistIndexReader;
class UserContentStateRepository;

// What the radio screen works with; null members and empty functions take the
// process-wide services and the root's hosts.
struct RadioBodyServices {
    PlaylistIndexReader *index = nullptr;
    UserContentStateRepository *userContent = nullptr;
    FavoriteEntryCache *favorites = nullptr;
    ParentalControlService *parental = nullptr;
    SnackBarHost *snackBars = nullptr;
    // Opens the full-screen player on a station; completes when it has closed.
    std::function<QCoro::Task<>(PlayableSource)> play;
    // Closes the player `play` opened when it is still open. Empty: the player the
    // screen pushed on the root's pages is popped.
    std::function<void()> closePlayer;
    // Warms the logo store (addresses, batch size); not awaited.
    std::function<void(QStringList, int)> prewarmLogos;
    // The station filter (computeRadioFilter); called in a worker for large lists,
    // so it must own what it touches.
    std::function<QList<int>(const RadioFilterArgs &)> filter;
};

// The body of the radio section: the active playlist's stations as a grid of cards
// filtered by the list column's row, a now-playing bar and a key hint. OK plays the
// focused station in the full-screen player, a held OK or Context Menu toggles its
// favourite, Info removes it from the history; Back is the shell's. Stations of groups
// that parental control hides never show, in any row (also the favourites snapshot),
// and the station playing stops when a parental change hides it.
class RadioBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    // The row of the list column: a group title, an all-label, "Favoritos" or null.
    Q_PROPERTY(QVariant groupKey READ groupKeyValue WRITE setGroupKeyValue NOTIFY changed)
    // "loading", "error", "empty" or "stations".
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *stations READ stationModel CONSTANT)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool bodyFocused READ bodyFocused NOTIFY changed)
    Q_PROPERTY(bool hasNowPlaying READ hasNowPlaying NOTIFY changed)
    Q_PROPERTY(QString nowPlayingName READ nowPlayingName NOTIFY changed)
    Q_PROPERTY(QString nowPlayingGroup READ nowPlayingGroup NOTIFY changed)
    Q_PROPERTY(QString nowPlayingLogo READ nowPlayingLogo NOTIFY changed)
    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    using Services = RadioBodyServices;

    static constexpr int kColumns = 7;
    static constexpr qint64 kOkHoldMs = 550;
    static constexpr qint64 kGroupChangeMs = 220;
    static constexpr qsizetype kInPlaceFilterLimit = 3'000;
    static constexpr int kPrewarmCount = 40;
    static constexpr int kPrewarmBatch = 10;
    static constexpr int kSnackMs = 2'000;
    // Grid geometry: rows of 118 px with 14 px between them, 12 px above the first.
    static constexpr double kRowStep = 132;
    static constexpr double kTopInset = 12;
    static constexpr double kHalfCard = 59;

    explicit RadioBodyPanel(QObject *parent = nullptr);
    explicit RadioBodyPanel(Services services, QObject *parent = nullptr);
    ~RadioBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);
    std::optional<QString> groupKey() const { return m_row.label(); }
    void setGroupKey(const std::optional<QString> &key);
    QVariant groupKeyValue() const;
    void setGroupKeyValue(const QVariant &value);

    // The screen is mounted: the first load runs (the view calls it once built).
    Q_INVOKABLE void start();
    bool handleKey(const KeyInput &input) override;
    // A tap on a card: focus it and play it.
    Q_INVOKABLE void tapCard(int position);
    // The error view's button.
    Q_INVOKABLE void retry();

    // Starts a load or, while one runs, asks for one more run after it.
    QCoro::Task<> loadStations();

    // Scroll offset that puts the focused card's row in the middle of the viewport.
    Q_INVOKABLE static double scrollTargetFor(int focusedIndex, double viewportHeight, double maxExtent);

    QString view() const { return m_view; }
    QAbstractItemModel *stationModel() { return &m_model; }
    int focusedIndex() const { return m_focused; }
    int stationCount() const { return int(m_filtered.size()); }
    const M3UEntry *stationAtSafe(int position) const { return m_model.stationAt(position); }
    bool isSnapshotShown() const { return m_snapshot && !m_filtered.isEmpty(); }
    bool isLoaded() const { return m_loaded; }
    bool bodyFocused() const;
    bool hasNowPlaying() const { return m_nowPlaying.has_value(); }
    QString nowPlayingName() const { return m_nowPlaying ? m_nowPlaying->name : QString(); }
    QString nowPlayingGroup() const { return m_nowPlaying ? m_nowPlaying->group : QString(); }
    QString nowPlayingLogo() const;
    QString hintText() const;
    QString errorText() const;
    QString emptyText() const;

signals:
    void changed();
    void navChanged();
    void focusedIndexChanged();
    // The view takes the keyboard focus (the body layer got it, or the player closed).
    void focusRequested();
    // The view animates its grid to the focused row.
    void scrollRequested();
    // A new list: the grid goes back to its top.
    void jumpToTop();

private:
    PlaylistIndexReader &indexProvider() const;
    UserContentStateRepository &userContent() const;
    FavoriteEntryCache &favorites() const;
    ParentalControlService &parental() const;
    std::optional<PinnedKind> pinnedKind() const;

    QCoro::Task<> doLoadStations();
    QCoro::Task<> showFavoritesSnapshot(Generation::Token generation);
    void install(M3UEntryList stations, QList<int> filtered, int focused, bool snapshot);
    void refreshView();
    void requestLoad();
    void onIndexChanged();
    void onUserContentChanged();
    void onNavChanged();
    void moveTo(int position);
    void onOkHeld();

    void playStation(const M3UEntry &station);
    void onParentalChanged();
    void stopPlaying();
    void toggleFavorite(const M3UEntry &station);
    void removeFromHistory(const M3UEntry &station);

    Services m_services;
    QPointer<TvNavController> m_nav;
    SectionRowKey m_row;
    std::optional<QString> m_lastLoadGroupKey;
    SectionLoadGuard m_loadGuard;
    Generation m_generation;
    RadioStationModel m_model;
    M3UEntryList m_stations;
    QList<int> m_filtered;
    int m_focused = 0;
    bool m_loaded = false;
    bool m_snapshot = false;
    bool m_started = false;
    bool m_disposed = false;
    bool m_sectionRequestQueued = false;
    bool m_loadQueued = false;
    std::optional<M3UEntry> m_nowPlaying;
    QPointer<PageController> m_player; // the player pushed on the root's pages, while open
    QString m_view = QStringLiteral("loading");
    OkHold *m_okHold = nullptr;
};

} // namespace tesk
