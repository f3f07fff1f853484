#pragma once

#include "content/models/m3u_entry.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/key_controller.h"
#include "screens/section/section_load_guard.h"
#include "screens/live/live_channel_list_model.h"
#include "screens/live/live_filter.h"
#include "screens/live/live_tv_playback.h"
#include "playback/live/live_channel_player.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tesk {

class ClockTimer;
class EpgCache;
class EpgStatusService;
class FavoriteEntryCache;
class LiveChannelPlayer;
class LiveEpgService;
class OkHold;
class ParentalControlService;
class PlaylistIndexReader;
class TvNavController;
class UserContentStateRepository;

// The body of the live TV section: a preview of the selected channel, the channel list
// with its programme grid (LiveChannelListModel) and a hint line. Up and Down move
// through the channels and the preview follows after a pause; Right and Left move the
// grid by an hour; OK opens the full-screen player, a held OK (or Context Menu) toggles
// the favourite, Info removes the channel from the history. The list is the live section
// of the playlist index filtered by the list column's group, the favourites and the
// parental group blocks (on a worker above 3,000 entries). LiveTvBody.qml draws it and
// reports its scroll steps and sizes, so every key rule also runs without a window.
class LiveTvBodyPanel : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tesk::TvNavController *nav READ nav WRITE setNav NOTIFY navChanged)
    Q_PROPERTY(QVariant groupId READ groupId WRITE setGroupId NOTIFY groupIdChanged)
    Q_PROPERTY(tesk::LiveChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(tesk::LiveChannelPlayer *player READ player CONSTANT)
    Q_PROPERTY(QString view READ viewName NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool bodyLayer READ isBodyLayer NOTIFY changed)
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    Q_PROPERTY(QString selectedLogo READ selectedLogo NOTIFY changed)
    Q_PROPERTY(double epgOffset READ epgOffset NOTIFY epgOffsetChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
public:
    enum class View { loading, error, empty, content };
    using Snack = std::function<void(const QString &text, int durationMs)>;
    using LogoPrewarm = std::function<void(QStringList urls)>;
    using GuideRequest = std::function<void(const QString &tvgId, const QString &name)>;

    // Collaborators; null (or empty) members take the process-wide ones and the root's.
    struct Services {
        PlaylistIndexReader *index = nullptr;
        std::shared_ptr<LiveTvPlayback> playback;
        EpgCache *epgCache = nullptr;
        LiveEpgService *liveEpg = nullptr;
        EpgStatusService *epgStatus = nullptr;
        UserContentStateRepository *userContent = nullptr;
        FavoriteEntryCache *favorites = nullptr;
        ParentalControlService *parental = nullptr;
        // The parental test of group titles; empty: the parental service's.
        std::function<GroupBlockTest()> groupBlockTest;
        Snack snack;
        LogoPrewarm prewarmLogos;
        GuideRequest loadGuide;
    };

    static constexpr qint64 kPreviewDebounceMs = 350;
    static constexpr qint64 kGroupDebounceMs = 220;
    static constexpr qint64 kLongPressMs = 550;
    static constexpr int kPrewarmLogos = 60;
    static constexpr int kListScrollMs = 150;
    static constexpr int kEpgScrollMs = 200;

    explicit LiveTvBodyPanel(QObject *parent = nullptr);
    LiveTvBodyPanel(Services services, QObject *parent = nullptr);
    ~LiveTvBodyPanel() override;

    TvNavController *nav() const { return m_nav; }
    void setNav(TvNavController *nav);
    QVariant groupId() const;
    void setGroupId(const QVariant &group);
    std::optional<QString> group() const { return m_group; }
    LiveChannelListModel *channels() const { return m_model; }
    LiveChannelPlayer *player() const;

    // The first resolution of the screen's collaborators: starts the first load.
    Q_INVOKABLE void activate();
    bool handleKey(const KeyInput &input) override;
    Q_INVOKABLE void tapRow(int position);
    Q_INVOKABLE void tapPreview();
    Q_INVOKABLE void retry();
    // The view's reports: each step of the grid's scroll, the grid strip's visible
    // width, and the channel list's viewport height.
    Q_INVOKABLE void onEpgScroll(double offset);
    Q_INVOKABLE void setEpgViewportWidth(double width);
    Q_INVOKABLE void setListViewportHeight(double height);

    // Reloads the visible list (single-flight).
    QCoro::Task<> loadIndices(bool resetFocus = false);

    View currentView();
    QString viewName();
    QString message() const;
    bool isBodyLayer() const;
    bool canStream() const;
    int selected() const { return m_model->selected(); }
    const M3UEntry *channelAt(int position) const { return m_model->entryAt(position); }
    QString selectedName() const;
    QString selectedLogo() const;
    bool isSnapshot() const { return m_snapshot; }
    double epgOffset() const { return m_epgOffset; }
    double epgTarget() const { return m_epgTarget; }
    double epgRange() const;
    double listTarget() const { return m_listTarget; }
    QVariantMap texts() const;
    // Whether the last filter ran away from the UI thread (large sections).
    bool lastFilterOffUiThread() const { return m_lastFilterOffUiThread; }

signals:
    void navChanged();
    void groupIdChanged();
    void changed();
    void epgOffsetChanged();
    // The view animates (or, with 0 ms, jumps) its scroll positions to these targets.
    void listScrollRequested(double y, int durationMs);
    void epgScrollRequested(double x, int durationMs);
    void focusRequested();

private:
    QCoro::Task<> doLoadIndices(bool resetFocus);
    QCoro::Task<> showFavoritesSnapshot(quint64 generation);
    QCoro::Task<QList<int>> runFilter(LiveFilterArgs args);
    void install(M3UEntryList entries, QList<int> visible, int selected, bool snapshot);
    void moveTo(int position);
    void scrollToRow(int position);
    void jumpListTo(int position);
    void alignEpgToNow();
    void animateEpgTo(double target);
    void previewNow(const M3UEntry &entry);
    void schedulePreview(const M3UEntry &entry);
    void previewChannel(const M3UEntry &entry);
    QCoro::Task<> goFullscreen();
    QCoro::Task<> toggleFavorite(M3UEntry entry);
    QCoro::Task<> removeFromHistory(M3UEntry entry);
    bool handleOk(const KeyInput &input);
    void onNavChanged();
    void onIndexChanged();
    void onUserContentChanged();
    void onEpgCacheUpdated();
    void requestLoad(bool resetFocus = false);
    void showSnack(const QString &text);
    bool isFavoritesRow() const;

    PlaylistIndexReader &index() const;
    EpgCache &epgCache() const;
    LiveEpgService &liveEpg() const;
    EpgStatusService &epgStatus() const;
    UserContentStateRepository &userContent() const;
    FavoriteEntryCache &favorites() const;
    ParentalControlService &parental() const;
    GroupBlockTest groupBlockTest() const;

    Services m_services;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<TvNavController> m_nav;
    std::optional<QString> m_group;
    LiveChannelListModel *m_model;
    bool m_activated = false;
    bool m_sectionShown = false;
    bool m_snapshot = false;
    quint64 m_generation = 0;
    bool m_loadAfterFrameQueued = false;
    bool m_sectionRequestQueued = false;
    bool m_lastFilterOffUiThread = false;
    double m_epgOffset = 0;
    double m_epgTarget = 0;
    double m_epgViewportWidth = 0;
    double m_listViewportHeight = 0;
    double m_listTarget = 0;
    std::optional<M3UEntry> m_pendingPreview;
    ClockTimer *m_previewTimer;
    ClockTimer *m_groupTimer;
    OkHold *m_okHold;
    SectionLoadGuard m_loads;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace tesk
