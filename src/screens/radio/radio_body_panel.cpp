/*
 * Keeps the radio grid in step with the playlist index, the chosen row, the user's lists and
 * parental control. Changes in these ask for a load through the load guard; a load filters the
 * section's stations into positions, in place or in a worker, and install() hands list, positions
 * and focus to the model together. While the section is not ready, the favourites row can show a
 * cached snapshot instead. refreshView() derives the view name from the index and the load state,
 * and queues the section read or the station load that is still due. Nothing loads before start(),
 * and a load that was overtaken while waiting drops its result.
 */
#include "screens/radio/radio_body_panel.h"
#include "shell/root_playlist_index.h"

#include "shell/app/app_root.h"
#include "screens/section/blocked_groups.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "shell/navigation/card_grid.h"
#include "shell/navigation/nav_following.h"
#include "shell/navigation/ok_hold.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/cached_image.h"
#include "profiles/user_content/favorite_entry_cache.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "playlist/index/lazy_playlist_index.h"
#include "screens/radio/radio_filter.h"

#include <QTimer>

namespace tesk {

namespace {
// An already finished task, so that the guard's callback has something to return once the screen
// is gone.
QCoro::Task<> nothingToLoad()
{
    co_return;
}
} // namespace

RadioBodyPanel::RadioBodyPanel(QObject *parent) : RadioBodyPanel(Services{}, parent) {}

RadioBodyPanel::RadioBodyPanel(Services services, QObject *parent)
    : KeyController(parent),
      m_services(std::move(services)),
      m_row(this, kGroupChangeMs, [this] { requestLoad(); }),
      // The guard may outlive the screen (a load still running): it reaches the screen
      // only through a guarded pointer.
      m_loadGuard(
              [self = QPointer<RadioBodyPanel>(this)](bool) {
                  return self ? self->doLoadStations() : nothingToLoad();
              },
              [self = QPointer<RadioBodyPanel>(this)] { return self && !self->m_disposed; }),
      m_model(this)
{
    m_okHold = new OkHold(kOkHoldMs, [this] { onOkHeld(); }, this);

    connect(&indexProvider(), &PlaylistIndexReader::changed, this, &RadioBodyPanel::onIndexChanged);
    connect(&userContent(), &UserContentStateRepository::changed, this, &RadioBodyPanel::onUserContentChanged);
    // A parental change can hide or show groups: the station playing stops when its
    // group is hidden, and the list is filtered again, keeping the focused station
    // when it is still there.
    connect(&parental(), &ParentalControlService::changed, this, &RadioBodyPanel::onParentalChanged);
    // The key hint follows the interface language.
    if (AppRoot *root = AppRoot::instance())
        if (auto *language = root->services().find<LanguageController>())
            connect(language, &LanguageController::changed, this, &RadioBodyPanel::changed);
}

RadioBodyPanel::~RadioBodyPanel()
{
    // Guarded pointers to this object clear only in QObject's destructor, after the members here
    // are destroyed. The flag stops the guard, requestLoad() and refreshView() from that moment
    // on.
    m_disposed = true;
}

PlaylistIndexReader &RadioBodyPanel::indexProvider() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}

UserContentStateRepository &RadioBodyPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}

FavoriteEntryCache &RadioBodyPanel::favorites() const
{
    return m_services.favorites ? *m_services.favorites : FavoriteEntryCache::instance();
}

ParentalControlService &RadioBodyPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}

void RadioBodyPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &RadioBodyPanel::onNavChanged))
        return;
    emit navChanged();
    // Called by hand because the new controller may already be on another layer and would not
    // signal that until its next change.
    onNavChanged();
}

QVariant RadioBodyPanel::groupKeyValue() const
{
    return m_row.toVariant();
}

void RadioBodyPanel::setGroupKeyValue(const QVariant &value)
{
    setGroupKey(SectionRowKey::fromVariant(value));
}

void RadioBodyPanel::setGroupKey(const std::optional<QString> &key)
{
    if (m_row.set(key, m_started))
        emit changed();
}

void RadioBodyPanel::start()
{
    if (m_started)
        return;
    m_started = true;
    refreshView();
    if (!m_loaded)
        requestLoad();
}

std::optional<PinnedKind> RadioBodyPanel::pinnedKind() const
{
    // A row without a catalogue filter group has no pinned kind and is treated as a plain row.
    const std::optional<QString> filter = PinnedSectionGroups::catalogFilterGroup(m_row.label());
    return filter ? PinnedSectionGroups::kindOf(ContentType::radio, *filter) : std::nullopt;
}

QCoro::Task<> RadioBodyPanel::loadStations()
{
    return m_loadGuard.request();
}

void RadioBodyPanel::requestLoad()
{
    // Before start() requests are dropped rather than kept; start() asks for the first load
    // itself.
    if (m_disposed || !m_started)
        return;
    detach(loadStations(), "radio: load stations");
}

QCoro::Task<> RadioBodyPanel::doLoadStations()
{
    // The panel can be destroyed during any wait below. After each one `self` has to be tested
    // first, before any member is read, and then the token, which a newer load makes stale.
    QPointer<RadioBodyPanel> self(this);
    const Generation::Token generation = m_generation.next();
    // Remembered as an address, since the station's position may differ in the new list.
    std::optional<QString> focusedAddress;
    if (!m_filtered.isEmpty())
        if (const M3UEntry *focused = stationAtSafe(qBound(0, m_focused, int(m_filtered.size()) - 1)))
            focusedAddress = focused->url;
    // Compared before the stored label is overwritten. Another row puts the focus on its first
    // station, even if the station focused before is in that row too.
    const bool groupChanged = m_row.label() != m_lastLoadGroupKey;
    m_lastLoadGroupKey = m_row.label();
    const std::optional<PinnedKind> kind = pinnedKind();
    PlaylistIndexReader &index = indexProvider();

    if (!index.isSectionReady(ContentSection::radio)) {
        // Cleared so that the view does not count as loaded when the section becomes ready again;
        // the stations must be filtered anew first.
        m_loaded = false;
        if (kind == PinnedKind::favorites) {
            QCoro::Task<> snapshot = showFavoritesSnapshot(generation);
            co_await std::move(snapshot);
        } else if (m_snapshot) {
            // A snapshot holds favourites only, so it must not stay behind under another row.
            install({}, {}, 0, false);
        }
        if (self)
            refreshView();
        co_return;
    }

    RadioFilterArgs args;
    args.stations = index.index().radio;
    m_loaded = true;
    args.groupFilter = PinnedSectionGroups::catalogFilterGroup(m_row.label());
    args.pinnedKind = kind;
    args.blockedQuery = blockedGroupsQuery(parental().groupBlockTest(), index, ContentSection::radio);
    if (kind) {
        UserContentStateRepository &lists = userContent();
        // The pinned rows are matched against the user's lists, which therefore have to be loaded
        // before they are copied into the message.
        co_await lists.load();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        args.myListIds = lists.myList();
        args.historyIds = lists.history();
    }
    // Held separately because `args` is moved into the filter, while the positions that come back
    // still need the exact list they index, whatever the index holds by then.
    const M3UEntryList stations = args.stations;
    QList<int> filtered;
    std::function<QList<int>(const RadioFilterArgs &)> filter =
            m_services.filter ? m_services.filter : &computeRadioFilter;
    // The blocked groups are worked out with the filter: off the UI thread for a large list.
    auto run = [filter = std::move(filter)](RadioFilterArgs message) {
        message.blockedGroups.unite(message.blockedQuery.resolve(message.stations));
        return filter(message);
    };
    // The limit itself still counts as small: 3,000 stations are filtered right here, 3,001 go to
    // the worker.
    if (stations.size() <= kInPlaceFilterLimit) {
        filtered = run(std::move(args));
    } else {
        auto work = [run = std::move(run), args = std::move(args)]() mutable { return run(std::move(args)); };
        filtered = co_await runInWorker(std::move(work));
    }
    if (!self || m_disposed || !m_generation.isCurrent(generation))
        co_return;

    const bool listChanged = filtered != m_filtered;
    // The focus follows the station, not the number. With positions {0, 2, 5} and focus 2, the
    // station is number 5; if number 2 drops out, the list is {0, 5} and the focus becomes 1. A
    // station that is no longer listed leaves the focus at 0, and among equal addresses the first
    // wins. With unchanged positions the present index is kept, read again here because it may
    // have moved during the wait.
    int focused = 0;
    if (filtered.isEmpty() || groupChanged || !focusedAddress) {
        focused = 0;
    } else if (listChanged) {
        for (int i = 0; i < filtered.size(); ++i) {
            if (stations[filtered[i]].url == *focusedAddress) {
                focused = i;
                break;
            }
        }
    } else {
        focused = qBound(0, m_focused, int(filtered.size()) - 1);
    }
    install(stations, filtered, focused, false);

    // Refreshes the copy that showFavoritesSnapshot() reads while the section is not ready. An
    // empty result is stored too, so removed favourites do not come back from the cache.
    if (kind == PinnedKind::favorites) {
        M3UEntryList matched;
        for (int position : filtered)
            matched << stations[position];
        detach(favorites().replaceSection(ContentSection::radio, matched), "radio: favourite cache");
    }
    // Sent after install(), so the view already has the new list when it scrolls.
    if (listChanged)
        emit jumpToTop();
    QStringList logos;
    for (int position : filtered) {
        // The limit counts accepted addresses, not cards: if the first 5 stations have no usable
        // logo and the rest do, stations 6 to 45 supply the 40.
        if (logos.size() == kPrewarmCount)
            break;
        const QString logo = CachedImage::acceptedLogo(stations[position].logo);
        if (!logo.isEmpty())
            logos << logo;
    }
    if (!logos.isEmpty()) {
        if (m_services.prewarmLogos)
            m_services.prewarmLogos(logos, kPrewarmBatch);
        else
            detach(CachedImage::prewarmLogos(this, logos, kPrewarmBatch), "radio: logo prewarm");
    }
}

// Runs under the token of the load that called it, so a newer load also stops the snapshot from
// replacing its list.
QCoro::Task<> RadioBodyPanel::showFavoritesSnapshot(Generation::Token generation)
{
    QPointer<RadioBodyPanel> self(this);
    FavoriteEntryCache &cache = favorites();
    co_await cache.load();
    if (!self || m_disposed || !m_generation.isCurrent(generation))
        co_return;
    // The favourites' own groups are judged, not the manifest's: a list can carry a
    // million groups, the favourites are few.
    const GroupBlockTest blocked = parental().groupBlockTest();
    M3UEntryList shown;
    for (const M3UEntry &entry : cache.entriesFor(ContentSection::radio))
        if (!blocked(entry.group))
            shown << entry;
    if (shown.isEmpty())
        co_return;
    // The blocked stations are already left out, so every position is shown: three favourites give
    // {0, 1, 2}.
    QList<int> all;
    for (int i = 0; i < shown.size(); ++i)
        all << i;
    install(shown, all, 0, true);
}

// Replaces list, positions and focus as one step. `filtered` must index `stations`, and `focused`
// must be a place in `filtered`, or 0 when it is empty. The model is set before
// focusedIndexChanged, so that listeners find the new card, and the snapshot flag before
// refreshView(), which reads it.
void RadioBodyPanel::install(M3UEntryList stations, QList<int> filtered, int focused, bool snapshot)
{
    m_stations = std::move(stations);
    m_filtered = std::move(filtered);
    m_snapshot = snapshot;
    m_model.setList(m_stations, m_filtered);
    if (m_focused != focused) {
        m_focused = focused;
        emit focusedIndexChanged();
    }
    refreshView();
    emit changed();
}

// The order of the tests matters: a shown snapshot hides the loading states, but a section error
// replaces even the snapshot. Besides choosing the name, this starts work that is still due, so it
// can be called after any change of state.
void RadioBodyPanel::refreshView()
{
    if (m_disposed)
        return;
    PlaylistIndexReader &index = indexProvider();
    const bool snapshotShown = isSnapshotShown();
    const bool indexReady = index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
    QString next;
    if (!indexReady && !snapshotShown) {
        next = QStringLiteral("loading");
    } else if (index.isSectionLoading(ContentSection::radio) && !snapshotShown) {
        next = QStringLiteral("loading");
    } else if (index.isSectionError(ContentSection::radio)) {
        next = QStringLiteral("error");
    } else if (!index.isSectionReady(ContentSection::radio)) {
        // The read waits for the next turn of the event loop, as this may be running inside the
        // index's own change signal. The flag keeps repeated refreshes from queueing it twice, and
        // the timer is dropped if the panel is destroyed. Without a ready index nothing is asked
        // for; its next change leads back here.
        if (indexReady && !m_sectionRequestQueued) {
            m_sectionRequestQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_sectionRequestQueued = false;
                detach(indexProvider().loadSection(ContentSection::radio), "radio: section load");
            });
        }
        next = snapshotShown ? (m_filtered.isEmpty() ? QStringLiteral("empty") : QStringLiteral("stations"))
                             : QStringLiteral("loading");
    } else if (m_loaded || snapshotShown) {
        next = m_filtered.isEmpty() ? QStringLiteral("empty") : QStringLiteral("stations");
    } else {
        // The section is ready but its stations have not been filtered yet. Before start() the
        // view simply stays on loading.
        if (m_started && !m_loadQueued) {
            m_loadQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_loadQueued = false;
                requestLoad();
            });
        }
        next = QStringLiteral("loading");
    }
    if (next != m_view) {
        m_view = next;
        emit changed();
    }
}

void RadioBodyPanel::onIndexChanged()
{
    refreshView();
    emit changed(); // the error text follows the index
    // Any index change may have brought a new station list, so a ready section is filtered again
    // each time.
    if (indexProvider().isSectionReady(ContentSection::radio))
        requestLoad();
}

void RadioBodyPanel::onUserContentChanged()
{
    // Only the favourites row is loaded again from here; a change in the user's lists does not
    // disturb the other rows.
    if (pinnedKind() == PinnedKind::favorites)
        requestLoad();
}

bool RadioBodyPanel::bodyFocused() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

QString RadioBodyPanel::nowPlayingLogo() const
{
    return m_nowPlaying ? CachedImage::acceptedLogo(m_nowPlaying->logo) : QString();
}

QString RadioBodyPanel::hintText() const
{
    return AppStrings::tr("◀▶▲▼ mover   ·   OK reproducir   ·   mantén OK  ★ Favorito   ·   Back volver");
}

QString RadioBodyPanel::errorText() const
{
    return QStringLiteral("Error al cargar radio: ") + indexProvider().sectionError(ContentSection::radio).value_or(QString());
}

QString RadioBodyPanel::emptyText() const
{
    if (!m_row.label())
        return QStringLiteral("Sin estaciones disponibles");
    return QStringLiteral("Sin estaciones en \"") + *m_row.label() + QLatin1Char('"');
}

double RadioBodyPanel::scrollTargetFor(int focusedIndex, double viewportHeight, double maxExtent)
{
    // Card 15 is in the third row of seven, whose centre lies 2 × 132 + 12 + 59 = 335 px down the
    // grid.
    return gridRowCentreOffset(focusedIndex, kColumns, kRowStep, kTopInset + kHalfCard, viewportHeight, maxExtent);
}

} // namespace tesk
