#pragma once

#include "shell/ui/page_host.h"
#include "content/models/m3u_entry.h"
#include "content/models/playable_source.h"
#include "content/models/series_group.h"
#include "metadata/visual_metadata.h"
#include "playback/history/watch_history_entry.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class DialogHost;
class SnackBarHost;
class PlaylistIndexReader;
class TmdbEnrichmentService;
class UserContentStateRepository;
class WatchHistoryRepository;

// What the detail page works with; null members and empty functions take the
// process-wide services and the root's hosts.
struct SearchDetailServices {
    PlaylistIndexReader *index = nullptr;
    TmdbEnrichmentService *enrichment = nullptr;
    UserContentStateRepository *userContent = nullptr;
    WatchHistoryRepository *watchHistory = nullptr;
    DialogHost *dialogs = nullptr;
    SnackBarHost *snackBars = nullptr;
    // Opens the full-screen player on a source, with an episode queue and its index
    // (the queue empty for a single title); completes when the player has closed.
    std::function<QCoro::Task<>(PlayableSource, QList<PlayableSource>, int)> play;
    // Hands an address to the platform's opener (openExternalAddress by default).
    std::function<bool(const QString &)> openExternal;
};

// One action of the detail page's row: its id, translated label and icon.
struct DetailAction {
    QString id;
    QString label;
    QString icon;
    bool operator==(const DetailAction &) const = default;
};

// The full-screen detail page of one entry: a film, a series (an episode, or the
// synthetic entry of a whole series), a live or round-the-clock channel or a radio
// station. Shows the enriched record over its backdrop, the seasons of a series
// opened without a view-series action, and a row of actions driven by the remote:
// play, resume, open externally, the user's list, the history, share, or "Ver serie"
// for a series opened from a section screen. It writes the user's list and history
// and hands playback to the player. Opened through ContentDetailLauncher; its view is
// SearchDetailPage.qml.
class SearchDetailPanel : public PageController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened through ContentDetailLauncher")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(QStringList facts READ facts NOTIFY changed)
    Q_PROPERTY(QStringList genres READ genres NOTIFY changed)
    Q_PROPERTY(QString overview READ overview NOTIFY changed)
    Q_PROPERTY(QString backdrop READ backdrop NOTIFY changed)
    Q_PROPERTY(bool seasonsShown READ seasonsShown NOTIFY changed)
    Q_PROPERTY(QStringList seasonLabels READ seasonLabels NOTIFY changed)
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(int focusedAction READ shownFocusedAction NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    // The translated texts of the view: seasons, back.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    using Services = SearchDetailServices;
    using ViewSeries = std::function<void()>;

    static constexpr int kSnackMs = 2'000;
    static constexpr int kMaxGenres = 3;

    SearchDetailPanel(M3UEntry entry, ViewSeries onViewSeries = {}, Services services = {}, QObject *parent = nullptr);
    ~SearchDetailPanel() override;

    // Opening: season, listeners, metadata, resume point. Called once, after push.
    void start();
    QUrl view() const override;
    bool handleKey(const KeyInput &input) override;

    // The view's taps: a season chip, an action chip (focused, then run as OK runs
    // it), the "Atrás" button.
    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void tapAction(int index);
    Q_INVOKABLE void close();
    // The page left the stack (whoever popped it): snack bars and late results stop.
    void markClosed();
    bool isOpen() const { return m_open; }
    // Told whether the page is the topmost of its stack. Back on top after something
    // covered it (the player, mostly), it reads the resume point again: the watching
    // just done has moved it.
    void setOnTop(bool onTop);

    // --- State ------------------------------------------------------------------
    const M3UEntry &entry() const { return m_entry; }
    bool isViewSeriesMode() const;
    std::optional<SeriesGroup> seriesGroup() const;
    QList<int> seasons() const;
    int selectedSeason() const { return m_selectedSeason; }
    // The id written to the user's list and history: the series id with a series
    // group, else the entry's content id.
    QString contentId() const;
    // The id the enrichment keeps the entry's record under.
    QString metadataId() const;
    bool isInHistory() const;
    bool isInMyList() const;
    bool canResume() const;
    const std::optional<WatchHistoryEntry> &resumeEntry() const { return m_resumeEntry; }
    bool isResumeLoaded() const { return m_resumeLoaded; }
    // Rebuilt on every call from the current state.
    QList<DetailAction> actions() const;
    int focusedActionIndex() const { return m_focusedAction; }
    const std::optional<VisualMetadata> &metadata() const { return m_metadata; }

    QString title() const;
    bool isLoading() const { return m_loading; }
    QStringList facts() const;
    QStringList genres() const;
    QString overview() const;
    QString backdrop() const;
    bool seasonsShown() const;
    QStringList seasonLabels() const;
    int selectedSeasonIndex() const;
    QVariantList actionList() const;
    int shownFocusedAction() const;
    QString hint() const;
    QVariantMap texts() const;

    // "2h 15m" for 135 minutes, "45m" below an hour, "1h 0m" for 60.
    static QString runtimeText(int minutes);
    // The error dialog's title for an entry of `section`.
    static QString unavailableTitle(ContentSection section);

signals:
    void changed();
    // The view takes the keyboard focus (after the player closed).
    void focusRequested();
    // The page has closed (popped by a key, "Atrás" or the launcher).
    void closed();

private:
    PlaylistIndexReader &indexProvider() const;
    TmdbEnrichmentService &enrichment() const;
    UserContentStateRepository &userContent() const;
    WatchHistoryRepository &watchHistory() const;

    void fetchMetadata();
    void onMetaUpdate();
    void onLookupEnded(const QString &contentId);
    // Reads a film's resume point from the watch history.
    void refreshResumePoint();
    QCoro::Task<> loadResumeEntry();
    void runAction(const QString &id);
    void playEntry(bool explicitStart, std::chrono::milliseconds position);
    void playSeries(bool explicitStart, std::chrono::milliseconds position);
    void startPlayer(PlayableSource source, QList<PlayableSource> queue, int queueIndex);
    QCoro::Task<> playResume();
    QCoro::Task<> toggleMyList();
    QCoro::Task<> removeFromHistory();
    // OK and a tap on a chip both end here: the focused action of the current list.
    void runFocusedAction();
    void showErrorDialog();
    void showSnack(const QString &spanishText);

    M3UEntry m_entry;
    ViewSeries m_onViewSeries;
    Services m_services;
    std::optional<VisualMetadata> m_metadata;
    bool m_loading = false;
    int m_selectedSeason = 1;
    int m_focusedAction = 0;
    std::optional<WatchHistoryEntry> m_resumeEntry;
    bool m_resumeLoaded = false;
    bool m_started = false;
    bool m_open = true;
    bool m_covered = false;
};

} // namespace tesk
