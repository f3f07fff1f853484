/*
 * Runs the live channel screen: keys, taps, navigation changes and service signals drive a channel
 * list, a programme strip, a preview and full-screen playback. Changes to the list go through
 * requestLoad to doLoadIndices, which filters the section and installs the result in m_model;
 * nothing loads before activate. Coroutines rely on two guards after a wait: m_alive says whether
 * the panel still exists, and m_generation whether a newer load has taken over. Moving the
 * selection schedules a preview, while going full screen also records the channel in the history.
 */
#include "screens/live/live_tv_body_panel.h"
#include "shell/root_playlist_index.h"

#include "shell/app/app_root.h"
#include "screens/section/blocked_groups.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_status_service.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/nav_following.h"
#include "shell/navigation/ok_hold.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/async.h"
#include "platform/async/clock.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/cached_image.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/favorite_toggle.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "content/epg/live_epg_service.h"
#include "playback/live/live_channel_player.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <utility>

namespace tesk {
namespace {

ClockTimer *singleShotTimer(QObject *parent)
{
    ClockTimer *timer = Clock::instance().createTimer(parent);
    timer->setSingleShot(true);
    return timer;
}

bool isMediaPlayPause(int key)
{
    return key == Qt::Key_MediaTogglePlayPause;
}

} // namespace

LiveTvBodyPanel::LiveTvBodyPanel(QObject *parent) : LiveTvBodyPanel(Services{}, parent) {}

LiveTvBodyPanel::LiveTvBodyPanel(Services services, QObject *parent)
    : KeyController(parent),
      m_services(std::move(services)),
      m_model(new LiveChannelListModel(this)),
      m_previewTimer(singleShotTimer(this)),
      m_groupTimer(singleShotTimer(this)),
      m_okHold(new OkHold(kLongPressMs, [this] {
          // Runs when OK is held rather than tapped. toggleFavorite takes its entry by value, so
          // the pointer into the list is not needed once the call has been made.
          if (const M3UEntry *entry = channelAt(selected()))
              detach(toggleFavorite(*entry), "live TV: favourite");
      }, this)),
      m_loads([this](bool resetFocus) { return doLoadIndices(resetFocus); },
              [alive = std::weak_ptr<bool>(m_alive)] { return !alive.expired(); })
{
    // The playback is used without a null check everywhere below, the destructor included, so the
    // default is filled in here. The other services fall back to their shared instance in the
    // accessors.
    if (!m_services.playback)
        m_services.playback = LiveTvPlayback::rootPlayback();
    m_model->setProgramSource([this](const M3UEntry &entry) {
        return LiveEpgGrid::resolvePrograms(entry, epgCache(), liveEpg());
    });
    m_model->setRailMessage(epgStatus().railMessage());

    // The pending entry is taken out before it is used, so a timeout that finds nothing pending
    // does nothing and one request cannot open twice.
    connect(m_previewTimer, &ClockTimer::timeout, this, [this] {
        if (std::optional<M3UEntry> entry = std::exchange(m_pendingPreview, std::nullopt))
            previewNow(*entry);
    });
    // A group change loads with resetFocus, which puts the selection on the first channel and
    // previews it; the other signals reload without moving the user away from their channel.
    connect(m_groupTimer, &ClockTimer::timeout, this, [this] { requestLoad(true); });

    m_connections << connect(&index(), &PlaylistIndexReader::changed, this, [this] { onIndexChanged(); });
    m_connections << connect(&parental(), &ParentalControlService::changed, this, [this] { requestLoad(); });
    m_connections << connect(&epgCache(), &EpgCache::changed, this, [this] { onEpgCacheUpdated(); });
    m_connections << connect(&liveEpg(), &LiveEpgService::changed, this, [this] {
        m_model->rebuild(Clock::instance().now());
    });
    m_connections << connect(&epgStatus(), &EpgStatusService::changed, this, [this] {
        m_model->setRailMessage(epgStatus().railMessage());
        emit changed();
    });
    m_connections << connect(&userContent(), &UserContentStateRepository::changed, this,
                             [this] { onUserContentChanged(); });
}

// Timers, the OK hold and the signal connections go first, so nothing can start new work during
// teardown. Resetting m_alive then makes coroutines that are still waiting find their weak pointer
// expired and return without touching the panel.
LiveTvBodyPanel::~LiveTvBodyPanel()
{
    m_groupTimer->stop();
    m_okHold->cancel();
    m_previewTimer->stop();
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_alive.reset();
    // Leaving the screen ends the preview, in a task of its own after the screen is gone.
    std::shared_ptr<LiveTvPlayback> playback = m_services.playback;
    // The lambda captures the shared playback and not the panel, which no longer exists when the
    // queued call runs.
    QMetaObject::invokeMethod(
            QCoreApplication::instance(), [playback] { detach(playback->stop(), "live TV: stop on leave"); },
            Qt::QueuedConnection);
}

// --- Collaborators ------------------------------------------------------------------

PlaylistIndexReader &LiveTvBodyPanel::index() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}
EpgCache &LiveTvBodyPanel::epgCache() const
{
    return m_services.epgCache ? *m_services.epgCache : EpgCache::instance();
}
LiveEpgService &LiveTvBodyPanel::liveEpg() const
{
    return m_services.liveEpg ? *m_services.liveEpg : LiveEpgService::instance();
}
EpgStatusService &LiveTvBodyPanel::epgStatus() const
{
    return m_services.epgStatus ? *m_services.epgStatus : EpgStatusService::instance();
}
UserContentStateRepository &LiveTvBodyPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}
FavoriteEntryCache &LiveTvBodyPanel::favorites() const
{
    return m_services.favorites ? *m_services.favorites : FavoriteEntryCache::instance();
}
ParentalControlService &LiveTvBodyPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}

GroupBlockTest LiveTvBodyPanel::groupBlockTest() const
{
    return m_services.groupBlockTest ? m_services.groupBlockTest() : parental().groupBlockTest();
}
LiveChannelPlayer *LiveTvBodyPanel::player() const
{
    return m_services.playback->player();
}

// --- Shell arguments ----------------------------------------------------------------

void LiveTvBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, [this] { onNavChanged(); }))
        return;
    m_model->setFocused(isBodyLayer());
    emit navChanged();
    emit changed();
}

QVariant LiveTvBodyPanel::groupId() const
{
    return m_group ? QVariant(*m_group) : QVariant();
}

void LiveTvBodyPanel::setGroupId(const QVariant &group)
{
    const std::optional<QString> next =
            group.isNull() || !group.isValid() ? std::nullopt : std::optional<QString>(group.toString());
    // Setting the same group again must not restart the pause or trigger a reload.
    if (next == m_group)
        return;
    m_group = next;
    emit groupIdChanged();
    // A new group reloads after a short pause, so running through the list column
    // does not filter every row on the way.
    if (m_activated)
        m_groupTimer->start(kGroupDebounceMs);
}

void LiveTvBodyPanel::activate()
{
    // A group set before activation was just stored, and the load started here reads it. Later
    // calls do nothing, so the screen may call this more than once.
    if (m_activated)
        return;
    m_activated = true;
    requestLoad();
}

bool LiveTvBodyPanel::isBodyLayer() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

bool LiveTvBodyPanel::canStream() const
{
    // Wider than isBodyLayer: the preview may play while focus is in another layer, as long as it
    // is not the menu and live TV is the open section.
    return m_nav && m_nav->layer() != TvNavLayer::menu && m_nav->openType() == ContentType::liveTv;
}

bool LiveTvBodyPanel::isFavoritesRow() const
{
    const std::optional<QString> filter = PinnedSectionGroups::catalogFilterGroup(m_group);
    return filter && PinnedSectionGroups::kindOf(ContentType::liveTv, *filter) == PinnedKind::favorites;
}

// --- Loading ------------------------------------------------------------------------

void LiveTvBodyPanel::requestLoad(bool resetFocus)
{
    if (m_activated)
        detach(loadIndices(resetFocus), "live TV: load");
}

QCoro::Task<> LiveTvBodyPanel::loadIndices(bool resetFocus)
{
    return m_loads.request(resetFocus);
}

QCoro::Task<QList<int>> LiveTvBodyPanel::runFilter(LiveFilterArgs args)
{
    // Up to and including 3,000 entries the filter runs right here, which spares a small list the
    // trip to a worker and back.
    if (args.entries.size() <= LiveFilter::kWorkerThreshold) {
        m_lastFilterOffUiThread = false;
        co_return LiveFilter::resolveAndCompute(std::move(args));
    }
    // The job owns its arguments and does not capture the panel, so it can finish on the worker
    // after the screen is gone. It must be mutable for the arguments to be moved on.
    auto job = [args = std::move(args)]() mutable {
        const bool offUiThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        return std::make_pair(LiveFilter::resolveAndCompute(std::move(args)), offUiThread);
    };
    const std::weak_ptr<bool> alive = m_alive;
    std::pair<QList<int>, bool> result = co_await runInWorker(std::move(job));
    // The panel may have gone during the wait, so its member is written only if it is alive. The
    // result is returned either way, and doLoadIndices makes its own check.
    if (!alive.expired())
        m_lastFilterOffUiThread = result.second;
    co_return std::move(result.first);
}

QCoro::Task<> LiveTvBodyPanel::doLoadIndices(bool resetFocus)
{
    if (!m_activated)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // Each run takes a new number and compares it after every wait. If the user changes group
    // while a slow filter runs, the older run finds a different number and drops its result.
    const quint64 generation = ++m_generation;
    m_previewTimer->stop();
    m_pendingPreview.reset();
    // The selected channel is remembered by address because its position means nothing once the
    // list changes.
    const QList<int> oldVisible = m_model->visible();
    std::optional<QString> notedAddress;
    if (!oldVisible.isEmpty()) {
        if (const M3UEntry *entry = channelAt(qBound(0, selected(), int(oldVisible.size()) - 1)))
            notedAddress = entry->url;
    }

    PlaylistIndexReader &provider = index();
    if (!provider.isSectionReady(ContentSection::live)) {
        // With no section to filter, currentView must not take an empty model for an empty group,
        // so the flag goes down. The favourites row can still show its stored entries in the
        // meantime.
        m_sectionShown = false;
        if (isFavoritesRow()) {
            co_await showFavoritesSnapshot(generation);
        } else if (m_snapshot) {
            // Clears stored favourites left from the previous row, which would otherwise stay on
            // screen under another group.
            install({}, {}, 0, false);
        }
        co_return;
    }

    LiveFilterArgs args;
    args.entries = provider.index().live;
    m_sectionShown = true;
    args.group = PinnedSectionGroups::catalogFilterGroup(m_group);
    // The query is put together here, where the parental test and the index are at hand; the
    // filter that may run on a worker then needs nothing but its arguments.
    args.blockedQuery = blockedGroupsQuery(groupBlockTest(), provider, ContentSection::live);
    if (args.group)
        args.kind = PinnedSectionGroups::kindOf(ContentType::liveTv, *args.group);
    if (args.kind) {
        UserContentStateRepository &user = userContent();
        // The user's lists matter to pinned rows alone, so ordinary groups skip this wait.
        co_await user.load();
        // The alive test has to stand first: with the panel gone, reading m_generation would touch
        // freed memory.
        if (alive.expired() || generation != m_generation)
            co_return;
        args.myList = user.myList();
        args.history = user.history();
    }
    // The arguments are moved into the filter below, so what the later steps need is copied out
    // first.
    const std::optional<PinnedKind> kind = args.kind;
    // Read through a const list: an indexed read of a shared list would copy every entry.
    const M3UEntryList entries = args.entries;
    const QList<int> visible = co_await runFilter(std::move(args));
    if (alive.expired() || generation != m_generation)
        co_return;

    // Compares positions only. A refreshed playlist can give the same positions over different
    // entries, which the storage comparison before install picks up.
    const bool listChanged = !LiveFilter::indicesEqual(oldVisible, visible);
    int position = 0;
    // The previewed channel left the list (a parental change hid its group): the preview
    // moves to the channel the selection lands on.
    bool selectedLeft = false;
    if (visible.isEmpty() || resetFocus || !notedAddress) {
        position = 0;
    } else if (listChanged) {
        position = 0;
        selectedLeft = true;
        // Finds the remembered channel's new row: if it is entry 7 and the visible positions are
        // {3, 7, 9}, the row is 1. With duplicate addresses the first one wins. If none matches,
        // row 0 stays and selectedLeft remains true.
        for (int i = 0; i < visible.size(); ++i) {
            if (entries[visible[i]].url == *notedAddress) {
                position = i;
                selectedLeft = false;
                break;
            }
        }
    } else {
        // The selection is read again here because the user may have moved during the waits; the
        // row noted at the start could be out of date.
        position = qBound(0, selected(), int(visible.size()) - 1);
    }
    // Lists that share storage have equal data pointers, so an unchanged list just moves the
    // selection. A snapshot is always replaced, even when its positions happen to equal the new
    // ones.
    if (listChanged || m_snapshot || entries.constData() != m_model->entries().constData())
        install(entries, visible, position, false);
    else
        moveTo(position);

    // Stores the favourites just worked out from the real section, so showFavoritesSnapshot has
    // them the next time the section is not ready.
    if (kind == PinnedKind::favorites) {
        M3UEntryList shown;
        for (int i : visible)
            shown << entries[i];
        detach(favorites().replaceSection(ContentSection::live, std::move(shown)), "live TV: favourite entries");
    }
    if (listChanged) {
        jumpListTo(position);
        alignEpgToNow();
    }
    // Fetches logos from the top of the list, up to kPrewarmLogos, wherever the selection is.
    QStringList logos;
    for (int i = 0; i < visible.size() && logos.size() < kPrewarmLogos; ++i)
        logos << entries[visible[i]].logo;
    if (m_services.prewarmLogos)
        m_services.prewarmLogos(logos);
    else
        detach(CachedImage::prewarmLogos(this, logos), "live TV: logos");

    // A refresh that keeps the selected channel falls through both branches, so what is playing is
    // not reopened. The preview starts on a focus reset, when a list arrives with no channel noted
    // before, or when the selected channel has left the list.
    if (visible.isEmpty()) {
        detach(m_services.playback->stop(), "live TV: stop");
    } else if (resetFocus || (listChanged && !notedAddress) || (selectedLeft && canStream())) {
        if (const M3UEntry *entry = channelAt(position))
            previewNow(*entry);
        alignEpgToNow();
    }
}

QCoro::Task<> LiveTvBodyPanel::showFavoritesSnapshot(quint64 generation)
{
    const std::weak_ptr<bool> alive = m_alive;
    FavoriteEntryCache &cache = favorites();
    co_await cache.load();
    if (alive.expired() || generation != m_generation)
        co_return;
    M3UEntryList shown;
    ParentalControlService &parentalControl = parental();
    // These entries do not pass through LiveFilter, so blocked groups have to be taken out here.
    for (const M3UEntry &entry : cache.entriesFor(ContentSection::live)) {
        if (!parentalControl.isGroupBlocked(entry.group))
            shown << entry;
    }
    if (shown.isEmpty())
        co_return;
    // The stored list holds exactly the rows to show, so the positions simply run 0, 1, 2 and so
    // on.
    QList<int> visible;
    for (int i = 0; i < shown.size(); ++i)
        visible << i;
    install(std::move(shown), std::move(visible), 0, true);
}

void LiveTvBodyPanel::install(M3UEntryList entries, QList<int> visible, int selected, bool snapshot)
{
    // The flag travels with the list: it lets currentView show content before the section is ready
    // and makes the next load replace these rows.
    m_snapshot = snapshot;
    m_model->setFocused(isBodyLayer());
    m_model->rebuild(Clock::instance().now());
    m_model->setList(std::move(entries), std::move(visible), selected);
    emit changed();
}

// --- What the screen shows ----------------------------------------------------------

LiveTvBodyPanel::View LiveTvBodyPanel::currentView()
{
    // Asking for the view also moves loading along: it can queue the read of the section and, once
    // that is ready, a first filter run. The order of the tests matters, since a snapshot wins
    // over loading and error states.
    PlaylistIndexReader &provider = index();
    const bool snapshotCase = m_snapshot && !m_model->visible().isEmpty();
    const bool indexReady = provider.state().status == IndexLoadStatus::ready && provider.manifest();
    const bool sectionLoading = provider.isSectionLoading(ContentSection::live);
    const bool sectionError = provider.isSectionError(ContentSection::live);
    // The live section is read when first shown, also behind the favourites snapshot.
    if (indexReady && !sectionLoading && !sectionError && !provider.isSectionReady(ContentSection::live)
        && !m_sectionRequestQueued) {
        // The view may be asked for many times before the event loop runs, and the flag keeps that
        // to one queued request. Deferring by a zero timer keeps the load's signals from arriving
        // in the middle of this call, and the timer's context object drops the call if the panel
        // is destroyed.
        m_sectionRequestQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_sectionRequestQueued = false;
            detach(index().loadSection(ContentSection::live), "live TV: section");
        });
    }
    if (snapshotCase)
        return View::content;
    if (!indexReady || sectionLoading)
        return View::loading;
    if (sectionError)
        return View::error;
    if (!provider.isSectionReady(ContentSection::live))
        return View::loading;
    // The section is ready but no load has picked it up yet. Showing the model now would report an
    // empty list, so a load is queued and the view stays on loading.
    if (!m_sectionShown) {
        if (!m_loadAfterFrameQueued && m_activated) {
            m_loadAfterFrameQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_loadAfterFrameQueued = false;
                requestLoad();
            });
        }
        return View::loading;
    }
    if (m_model->visible().isEmpty())
        return View::empty;
    if (!channelAt(qBound(0, selected(), int(m_model->visible().size()) - 1)))
        return View::loading;
    return View::content;
}

QString LiveTvBodyPanel::viewName()
{
    switch (currentView()) {
    case View::loading:
        return QStringLiteral("loading");
    case View::error:
        return QStringLiteral("error");
    case View::empty:
        return QStringLiteral("empty");
    case View::content:
        break;
    }
    return QStringLiteral("content");
}

QString LiveTvBodyPanel::message() const
{
    PlaylistIndexReader &provider = index();
    if (provider.isSectionError(ContentSection::live))
        return AppStrings::tr(QStringLiteral("Error al cargar canales en vivo")) + QStringLiteral(": ")
               + provider.sectionError(ContentSection::live).value_or(QString());
    // Waits for m_sectionShown, as a model that has not been filled yet is empty too and would be
    // announced as having no channels.
    if (m_model->visible().isEmpty() && m_sectionShown)
        return m_group ? QStringLiteral("Sin canales en \"%1\"").arg(*m_group)
                       : QStringLiteral("Sin canales disponibles");
    return QStringLiteral("Cargando canales…");
}

QVariantMap LiveTvBodyPanel::texts() const
{
    return {{QStringLiteral("fullscreen"), AppStrings::tr(QStringLiteral("OK · pantalla completa"))},
            {QStringLiteral("hint"),
             AppStrings::tr(QStringLiteral("▲▼ canal   ·   ◀▶ EPG   ·   OK pantalla completa   ·   mantén OK  ★ "
                                           "Favorito   ·   Back volver"))},
            {QStringLiteral("retry"), QStringLiteral("Reintentar")}};
}

QString LiveTvBodyPanel::selectedName() const
{
    const M3UEntry *entry = channelAt(selected());
    return entry ? entry->name : QString();
}

QString LiveTvBodyPanel::selectedLogo() const
{
    const M3UEntry *entry = channelAt(selected());
    return entry ? CachedImage::acceptedLogo(entry->logo) : QString();
}

void LiveTvBodyPanel::retry()
{
    detach(index().loadSection(ContentSection::live), "live TV: retry");
}

// --- Listeners ----------------------------------------------------------------------

void LiveTvBodyPanel::onNavChanged()
{
    m_model->setFocused(isBodyLayer());
    if (isBodyLayer())
        emit focusRequested();
    // Coming back restarts the preview only if nothing is current, and through the usual pause, so
    // moving between layers does not reopen a channel that is already playing.
    if (canStream()) {
        if (!m_services.playback->hasCurrent() && !m_model->visible().isEmpty()) {
            if (const M3UEntry *entry = channelAt(selected()))
                schedulePreview(*entry);
        }
    } else {
        m_previewTimer->stop();
        // Dropped together with the timer, so no channel chosen before leaving is kept for later.
        m_pendingPreview.reset();
        if (m_services.playback->hasCurrent())
            detach(m_services.playback->stop(), "live TV: stop");
    }
    emit changed();
}

void LiveTvBodyPanel::onIndexChanged()
{
    // Without a ready live section there is nothing to filter; the changed signal still goes out
    // so the view can show the loading or error state.
    if (index().isSectionReady(ContentSection::live))
        requestLoad();
    emit changed();
}

void LiveTvBodyPanel::onUserContentChanged()
{
    // Ordinary groups do not depend on the user's lists, so a favourite or history change needs no
    // reload there.
    if (isFavoritesRow())
        requestLoad();
}

void LiveTvBodyPanel::onEpgCacheUpdated()
{
    // Asks for the guide of the selected channel alone, then rebuilds the rows and brings the
    // strip back to the current time.
    if (const M3UEntry *entry = channelAt(selected())) {
        if (m_services.loadGuide)
            m_services.loadGuide(entry->id, entry->name);
        else
            detach(liveEpg().loadForChannel(entry->id, entry->name), "live TV: guide");
    }
    m_model->rebuild(Clock::instance().now());
    emit changed();
    alignEpgToNow();
}

// --- Preview and full screen ------------------------------------------------------------

void LiveTvBodyPanel::previewNow(const M3UEntry &entry)
{
    // Checked when the preview fires, not when it is scheduled, because the user may have opened
    // the menu during the pause.
    if (!canStream())
        return;
    detach(m_services.playback->open(PlayableSource::fromM3UEntry(entry)), "live TV: preview");
    if (m_services.loadGuide)
        m_services.loadGuide(entry.id, entry.name);
    else
        detach(liveEpg().loadForChannel(entry.id, entry.name), "live TV: guide");
}

void LiveTvBodyPanel::schedulePreview(const M3UEntry &entry)
{
    // Each call replaces the waiting channel and restarts the pause, so running down ten rows
    // opens just the last one.
    m_pendingPreview = entry;
    m_previewTimer->start(kPreviewDebounceMs);
}

void LiveTvBodyPanel::previewChannel(const M3UEntry &entry)
{
    // A tap opens at once. The waiting preview is cancelled first, or it would fire afterwards and
    // replace the tapped channel with an earlier one.
    m_previewTimer->stop();
    m_pendingPreview.reset();
    previewNow(entry);
}

QCoro::Task<> LiveTvBodyPanel::goFullscreen()
{
    // The local shared pointer keeps the playback alive across the waits, even if the panel goes
    // away in between.
    std::shared_ptr<LiveTvPlayback> playback = m_services.playback;
    if (m_model->visible().isEmpty() || playback->isFullscreen())
        co_return;
    m_previewTimer->stop();
    m_pendingPreview.reset();
    const M3UEntry *selectedEntry = channelAt(selected());
    if (!selectedEntry)
        co_return;
    // Copied because the pointer leads into the model's list, which a load may replace while the
    // stream opens.
    const M3UEntry entry = *selectedEntry;
    const std::weak_ptr<bool> alive = m_alive;
    UserContentStateRepository *user = &userContent();
    co_await playback->open(PlayableSource::fromM3UEntry(entry));
    // A second OK during the open finds the page already shown.
    if (alive.expired() || playback->isFullscreen())
        co_return;
    co_await playback->showFullscreen();
    if (alive.expired())
        co_return;
    // A channel enters the history after it was watched full screen, never by the preview.
    co_await user->addToHistory(entry.url);
}

QCoro::Task<> LiveTvBodyPanel::toggleFavorite(M3UEntry entry)
{
    // The entry is a parameter by value, so the coroutine keeps its own copy for the message after
    // the wait. The result says which way the toggle went: true means it was added.
    const std::weak_ptr<bool> alive = m_alive;
    const bool favorite = co_await tesk::toggleFavoriteEntry(entry, userContent(), favorites());
    if (alive.expired())
        co_return;
    showSnack(favorite ? QStringLiteral("★ Añadido a Favoritos: ") + entry.name
                        : QStringLiteral("Quitado de Favoritos: ") + entry.name);
}

QCoro::Task<> LiveTvBodyPanel::removeFromHistory(M3UEntry entry)
{
    const std::weak_ptr<bool> alive = m_alive;
    UserContentStateRepository *user = &userContent();
    if (!user->isInHistory(entry.url)) {
        showSnack(AppStrings::tr(QStringLiteral("Este canal no está en tu historial")));
        co_return;
    }
    co_await user->removeFromHistory(entry.url);
    if (alive.expired())
        co_return;
    showSnack(AppStrings::tr(QStringLiteral("Eliminado del historial")) + QStringLiteral(": ") + entry.name);
}

void LiveTvBodyPanel::showSnack(const QString &text)
{
    if (m_services.snack) {
        m_services.snack(text, 2000);
        return;
    }
    // With no root or no snack bar host the message is dropped.
    if (AppRoot *root = AppRoot::instance(); root && root->snackBars())
        root->snackBars()->show(text, 2000);
}

// --- Moving -------------------------------------------------------------------------

void LiveTvBodyPanel::moveTo(int position)
{
    // Changes the selection and nothing else; callers scroll and start the preview themselves.
    if (position == selected())
        return;
    m_model->setSelected(position);
    emit changed();
}

void LiveTvBodyPanel::scrollToRow(int position)
{
    const double rowsHeight = double(m_model->visible().size()) * LiveEpgGrid::kRowHeight;
    const double maxY = qMax(0.0, rowsHeight - m_listViewportHeight);
    // Centres the row: with a 640 px viewport, row 10 gives 640 - 320 + 32 = 352. Row 2 would give
    // -160, which the bound below turns into 0, and the last rows stop at maxY.
    const double y = position * LiveEpgGrid::kRowHeight - m_listViewportHeight / 2 + LiveEpgGrid::kRowHeight / 2.0;
    m_listTarget = qBound(0.0, y, maxY);
    emit listScrollRequested(m_listTarget, kListScrollMs);
}

void LiveTvBodyPanel::jumpListTo(int position)
{
    // Without a height there is no scroll range yet; setListViewportHeight scrolls to the
    // selection when the first one arrives. Unlike scrollToRow, this puts the row at the top and
    // without animation.
    if (m_listViewportHeight <= 0)
        return;
    const double rowsHeight = double(m_model->visible().size()) * LiveEpgGrid::kRowHeight;
    const double maxY = qMax(0.0, rowsHeight - m_listViewportHeight);
    m_listTarget = qBound(0.0, double(position) * LiveEpgGrid::kRowHeight, maxY);
    emit listScrollRequested(m_listTarget, 0);
}

double LiveTvBodyPanel::epgRange() const
{
    // The strip is 24 * 180 = 4320 px, so a 1200 px viewport can scroll by 3120. A viewport wider
    // than the strip gives 0, which keeps the bounds of the callers valid.
    return qMax(0.0, LiveEpgGrid::kTimelineWidth - m_epgViewportWidth);
}

void LiveTvBodyPanel::alignEpgToNow()
{
    // The range is unknown until the strip has a width, so the offset rests at 0 and
    // setEpgViewportWidth aligns again on the first real width.
    if (m_epgViewportWidth <= 0) {
        onEpgScroll(0);
        return;
    }
    m_epgTarget = qBound(0.0, LiveEpgGrid::scrollOffsetForNow(Clock::instance().now()), epgRange());
    onEpgScroll(m_epgTarget);
    emit epgScrollRequested(m_epgTarget, 0);
}

void LiveTvBodyPanel::animateEpgTo(double target)
{
    // Sets the target but not m_epgOffset, which changes in onEpgScroll.
    m_epgTarget = qBound(0.0, target, epgRange());
    emit epgScrollRequested(m_epgTarget, kEpgScrollMs);
}

void LiveTvBodyPanel::onEpgScroll(double offset)
{
    // qFuzzyCompare is relative and does not work against zero, a common offset here; adding 1 to
    // both sides avoids that.
    if (qFuzzyCompare(offset + 1, m_epgOffset + 1))
        return;
    m_epgOffset = offset;
    emit epgOffsetChanged();
}

void LiveTvBodyPanel::setEpgViewportWidth(double width)
{
    // Aligns on the first positive width only, so a later resize does not throw away the place the
    // user scrolled to.
    const bool first = m_epgViewportWidth <= 0 && width > 0;
    m_epgViewportWidth = width;
    if (first)
        alignEpgToNow();
}

void LiveTvBodyPanel::setListViewportHeight(double height)
{
    const bool first = m_listViewportHeight <= 0 && height > 0;
    m_listViewportHeight = height;
    if (first)
        scrollToRow(selected());
}

void LiveTvBodyPanel::tapRow(int position)
{
    const M3UEntry *entry = channelAt(position);
    if (!entry)
        return;
    moveTo(position);
    scrollToRow(position);
    previewChannel(*entry);
}

void LiveTvBodyPanel::tapPreview()
{
    detach(goFullscreen(), "live TV: full screen");
}

// --- Keys ---------------------------------------------------------------------------

bool LiveTvBodyPanel::handleOk(const KeyInput &input)
{
    // A tap opens full screen, while a hold runs the favourite callback set in the constructor.
    // The key counts as handled in either case, including events that decide nothing yet.
    if (m_okHold->tapped(input))
        detach(goFullscreen(), "live TV: full screen");
    return true;
}

bool LiveTvBodyPanel::handleKey(const KeyInput &input)
{
    const int count = int(m_model->visible().size());
    // Stands before the test for presses and repeats so that m_okHold also sees the release, which
    // it needs to tell a tap from a hold.
    if (input.action == KeyInput::Action::Ok && isBodyLayer() && count > 0)
        return handleOk(input);
    if (!input.isDownOrRepeat() || !isBodyLayer())
        return false;
    if (input.action == KeyInput::Action::Back) {
        m_nav->handleBack();
        return true;
    }
    // With no rows, Left and Up still lead out to the chrome, so the user is not stuck on an empty
    // group; other keys are left unhandled.
    if (count == 0) {
        if (input.action == KeyInput::Action::Left || input.action == KeyInput::Action::Up) {
            m_nav->revealChrome();
            return true;
        }
        return false;
    }
    // The clamp and the edge tests below keep position + 1 and position - 1 inside the visible
    // list, which the unchecked dereferences of channelAt rely on.
    const int position = qBound(0, selected(), count - 1);
    switch (input.action) {
    case KeyInput::Action::Down:
        if (position < count - 1) {
            moveTo(position + 1);
            scrollToRow(position + 1);
            schedulePreview(*channelAt(position + 1));
        }
        return true;
    case KeyInput::Action::Up:
        if (position == 0) {
            m_nav->revealChrome();
        } else {
            moveTo(position - 1);
            scrollToRow(position - 1);
            schedulePreview(*channelAt(position - 1));
        }
        return true;
    case KeyInput::Action::Left:
        // A step of 360 px is one hour. From 102 px, Left asks for -258 and is bounded to 0; the
        // next Left finds 5 px or less and leaves for the chrome.
        if (m_epgOffset > 5)
            animateEpgTo(m_epgOffset - LiveEpgGrid::kStep);
        else
            m_nav->revealChrome();
        return true;
    case KeyInput::Action::Right:
        animateEpgTo(m_epgOffset + LiveEpgGrid::kStep);
        return true;
    default:
        break;
    }
    if (isMediaPlayPause(input.key)) {
        detach(goFullscreen(), "live TV: full screen");
        return true;
    }
    // Does what holding OK does, for remotes with a menu key.
    if (input.key == Qt::Key_Menu) {
        if (const M3UEntry *entry = channelAt(position))
            detach(toggleFavorite(*entry), "live TV: favourite");
        return true;
    }
    if (input.key == Qt::Key_Info) {
        if (const M3UEntry *entry = channelAt(position))
            detach(removeFromHistory(*entry), "live TV: history");
        return true;
    }
    return false;
}

} // namespace tesk
