/*
 * Turns the playlist index into a rotating list of billboard slides and answers the view's
 * questions about the slide in front. Notices from the index and from parental control lead to a
 * refresh, which runs as a coroutine, one at a time, and replaces the slides only when their
 * signature differs or nothing has been shown yet. A single-shot timer then moves the position on,
 * and each move arms it again. The text getters compute from the slide list, the position and the
 * chosen ad, so a change of these must be followed by the changed signal.
 */
#include "screens/home/home_billboard_panel.h"
#include "shell/root_playlist_index.h"

#include "shell/app/app_root.h"
#include "screens/ads/ads_service.h"
#include "catalog/repositories/content_locator.h"
#include "platform/debug/perf_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "metadata/tmdb_enrichment_service.h"
#include "shell/navigation/nav_following.h"
#include "platform/async/clock.h"
#include "profiles/user_content/user_content_state_repository.h"
#include "profiles/parental/parental_control_service.h"
#include "playlist/index/lazy_playlist_index.h"

#include <algorithm>

namespace tesk {

HomeBillboardPanel::HomeBillboardPanel(QObject *parent) : HomeBillboardPanel(Services{}, parent) {}

HomeBillboardPanel::HomeBillboardPanel(Services services, QObject *parent)
    : KeyController(parent), m_services(std::move(services))
{
    // Single-shot, because each slide may need a different delay: advance sets the next one by way
    // of armRotation.
    m_rotation = Clock::instance().createTimer(this);
    m_rotation->setSingleShot(true);
    connect(m_rotation, &ClockTimer::timeout, this, [this] { advance(1, true); });
    m_indexDebounce = Clock::instance().createTimer(this);
    m_indexDebounce->setSingleShot(true);
    connect(m_indexDebounce, &ClockTimer::timeout, this, [this] { requestRefresh(false); });

    connect(&indexProvider(), &PlaylistIndexReader::changed, this, &HomeBillboardPanel::onIndexChanged);
    // Titles of groups that parental control hides never show: a change of its rules
    // or session filters the slides again.
    connect(&parental(), &ParentalControlService::changed, this, &HomeBillboardPanel::onParentalChanged);
    // The texts follow the interface language.
    if (AppRoot *root = AppRoot::instance())
        if (auto *language = root->services().find<LanguageController>())
            connect(language, &LanguageController::changed, this, &HomeBillboardPanel::changed);
}

HomeBillboardPanel::~HomeBillboardPanel()
{
    // A QPointer to the panel is cleared only when the QObject base is destroyed. This flag also
    // covers the time before that, so the coroutines test both.
    m_disposed = true;
}

// This getter and the five after it resolve their service at each call: the injected pointer if
// there is one, else the process-wide object. An injected service must therefore outlive its use
// here.
PlaylistIndexReader &HomeBillboardPanel::indexProvider() const
{
    return m_services.index ? *m_services.index : rootPlaylistIndex();
}

UserContentStateRepository &HomeBillboardPanel::userContent() const
{
    return m_services.userContent ? *m_services.userContent : UserContentStateRepository::instance();
}

ParentalControlService &HomeBillboardPanel::parental() const
{
    return m_services.parental ? *m_services.parental : ParentalControlService::instance();
}

AdsService &HomeBillboardPanel::ads() const
{
    return m_services.ads ? *m_services.ads : AdsService::instance();
}

TmdbEnrichmentService &HomeBillboardPanel::enrichment() const
{
    return m_services.enrichment ? *m_services.enrichment : TmdbEnrichmentService::instance();
}

ContentLocator &HomeBillboardPanel::locator() const
{
    return m_services.locator ? *m_services.locator : ContentLocator::instance();
}

void HomeBillboardPanel::setNav(TvNavController *nav)
{
    if (!followNav(m_nav, nav, this, &HomeBillboardPanel::onNavChanged))
        return;
    emit navChanged();
    // Called directly so that focus and bindings match the layer the new controller is already in,
    // without waiting for its next change.
    onNavChanged();
}

bool HomeBillboardPanel::bodyFocused() const
{
    return m_nav && m_nav->layer() == TvNavLayer::body;
}

bool HomeBillboardPanel::indexReady() const
{
    const PlaylistIndexReader &index = indexProvider();
    return index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
}

void HomeBillboardPanel::start()
{
    // A second call does nothing, so the view may call this again without a second first boot.
    if (m_firstRefreshStarted)
        return;
    detach(ads().initialize(), "home: ads");
    if (bodyFocused())
        emit focusRequested();
    // Set before the request: from here on the index and parental handlers accept notices, and one
    // that comes during the first refresh is queued rather than dropped.
    m_firstRefreshStarted = true;
    requestRefresh(true);
}

void HomeBillboardPanel::onNavChanged()
{
    if (bodyFocused())
        emit focusRequested();
    emit changed();
}

void HomeBillboardPanel::onIndexChanged()
{
    if (m_disposed || !m_firstRefreshStarted || !indexReady())
        return;
    // With no slides there is nothing to disturb, so the refresh starts at once, and it counts as
    // a first boot while the panel is still loading. With slides in view it waits for the debounce
    // timer of 400 ms.
    if (m_slides.isEmpty())
        requestRefresh(m_loading);
    else
        m_indexDebounce->start(kIndexDebounceMs);
}

void HomeBillboardPanel::onParentalChanged()
{
    if (!m_disposed && m_firstRefreshStarted)
        requestRefresh(false);
}

void HomeBillboardPanel::requestRefresh(bool firstBoot)
{
    detach(refresh(firstBoot), "home: refresh");
}

QCoro::Task<> HomeBillboardPanel::refresh(bool firstBoot)
{
    // A caller that awaits this while another run is active resumes at once, before the queued run
    // has happened.
    if (m_refreshing) {
        // The notice that asked may be the last one of a section: one more run after
        // this one sees what it announced.
        m_refreshPending = true;
        // Combined with "or", so that a later ordinary request can't erase a first boot that is
        // still waiting.
        m_pendingFirstBoot = m_pendingFirstBoot || firstBoot;
        co_return;
    }
    co_await runRefresh(firstBoot);
}

QCoro::Task<> HomeBillboardPanel::runRefresh(bool firstBoot)
{
    QPointer<HomeBillboardPanel> self(this);
    m_refreshing = true;
    // Requests made during one run collapse into a single further run, however many there were.
    // Both pending flags are cleared before that run, so a request made during it is noticed in
    // turn.
    for (;;) {
        co_await refreshOnce(firstBoot);
        // The panel may have been destroyed while the coroutine was suspended. The pointer must be
        // tested first, since reading m_disposed needs a living object.
        if (!self || m_disposed)
            co_return;
        if (!m_refreshPending)
            break;
        m_refreshPending = false;
        firstBoot = std::exchange(m_pendingFirstBoot, false);
    }
    m_refreshing = false;
}

QList<HomeRailItem> HomeBillboardPanel::withoutBlockedGroups(const QList<HomeRailItem> &items)
{
    ParentalControlService &control = parental();
    QList<HomeRailItem> kept;
    for (const HomeRailItem &item : items) {
        // The group of a series goes before that of a single entry; an item with neither is
        // checked under an empty group name. The order of the kept items doesn't change.
        const QString group = item.seriesGroup ? item.seriesGroup->group : item.entry ? item.entry->group : QString();
        if (!control.isGroupBlocked(group))
            kept << item;
    }
    return kept;
}

QCoro::Task<> HomeBillboardPanel::refreshOnce(bool firstBoot)
{
    // Leaves m_loading as it is, so the view goes on showing "loading" until a notice finds the
    // index ready.
    if (!indexReady())
        co_return;
    QPointer<HomeBillboardPanel> self(this);
    try {
        UserContentStateRepository &lists = userContent();
        co_await lists.load();
        if (!self || m_disposed)
            co_return;
        PlaylistIndexReader &index = indexProvider();
        // Rails kept from another generation of the index are dropped before the build, as they
        // may name titles that are no longer in it.
        const qint64 generation = index.cacheGeneration();
        if (generation != m_cachedGeneration) {
            m_cachedFilms.reset();
            m_cachedSeries.reset();
        }
        HomeRailBuilder::Context context = m_services.picks;
        context.history = lists.history();
        context.myList = lists.myList();
        context.entryRails = m_entryRails;
        HomeRailBuilder::RailsCallback keep = [self, generation](const QList<HomeRailItem> &films,
                                                                 const QList<HomeRailItem> &series) {
            if (!self)
                return;
            // Stored with the generation read before the build. If the index moves on meanwhile,
            // the next refresh sees a different number and drops these rails.
            self->m_cachedFilms = films;
            self->m_cachedSeries = series;
            self->m_cachedGeneration = generation;
        };
        QCoro::Task<QList<HomeRailSection>> building = HomeRailBuilder::buildFromIndexAsync(
                index.index(), m_cachedFilms, m_cachedSeries, std::move(keep), std::move(context));
        const QList<HomeRailSection> sections = co_await std::move(building);
        if (!self || m_disposed)
            co_return;

        QList<HomeRailItem> films;
        QList<HomeRailItem> series;
        for (const HomeRailSection &section : sections) {
            if (section.kind == HomeRailItemKind::movie)
                films << section.items;
            else if (section.kind == HomeRailItemKind::series)
                series << section.items;
        }
        // The filter works on the finished sections and not on the cached rails, so a change of
        // the parental rules takes effect even when those rails are reused.
        QList<HomeSlide> slides = HomeSlides::buildSequence(withoutBlockedGroups(films), withoutBlockedGroups(series));
        const QString signature = HomeSlides::signature(slides);
        ++m_refreshCount;
        // During loading the result is applied whatever its signature, so that the first completed
        // run ends the loading view even when it found no titles.
        if (signature == m_signature && !m_loading)
            co_return; // the same titles: the billboard goes on undisturbed

        m_slides = std::move(slides);
        m_signature = signature;
        m_loading = false;
        // Keeps the position where possible: at index 7, a new list of 5 slides gives index 4. The
        // empty case is apart because std::clamp must not get an upper bound of -1.
        m_current = m_slides.isEmpty() ? 0 : std::clamp(m_current, 0, int(m_slides.size()) - 1);
        m_focusedButton = 0;
        if (m_slides.isEmpty() || !m_slides[m_current].isAd)
            m_currentAd.reset();
        emit changed();
        if (!m_slides.isEmpty()) {
            locator().setBillboardReady(true);
            PerfLog::_emit(QStringLiteral("Billboard slides=") + QString::number(m_slides.size()));
            armRotation(kContentSlideSeconds);
            prefetchAround(m_current);
        }
        // Detached, so the refresh ends without waiting for the other sections to load.
        if (firstBoot || m_slides.isEmpty())
            detach(preloadSections(), "home: preload sections");
    } catch (const std::exception &error) {
        PerfLog::_emit(QStringLiteral("Billboard refresh ERROR: ") + QString::fromUtf8(error.what()));
        // A failure after the first result leaves the present slides and their rotation alone.
        // Before it, the view goes from "loading" to "empty".
        if (self && !m_disposed && m_loading) {
            m_loading = false;
            emit changed();
        }
    }
}

QCoro::Task<> HomeBillboardPanel::preloadSections()
{
    // Only this line uses the panel. The rest holds a guarded pointer to the index, so the preload
    // can go on after the panel is gone.
    QPointer<PlaylistIndexReader> index(&indexProvider());
    co_await HomeRailBuilder::preloadLiveFirst(index.data());
    if (index)
        co_await HomeRailBuilder::preloadRemainingSections(index.data());
}

void HomeBillboardPanel::armRotation(qint64 seconds)
{
    // Stopped first, so an empty list leaves no old delay running. The lower bound turns an ad
    // duration of 0 into 1000 ms.
    m_rotation->stop();
    if (!m_slides.isEmpty())
        m_rotation->start(std::max(seconds, kMinTimerDelaySeconds) * 1000);
}

void HomeBillboardPanel::advance(int delta, bool fromTimer)
{
    const int count = int(m_slides.size());
    if (count == 0)
        return;
    // The second modulo is for steps back, as % keeps the sign in C++: with 5 slides, 0 and -1
    // give (-1 + 5) % 5 = 4.
    const auto step = [count](int from, int by) { return ((from + by) % count + count) % count; };
    int target = step(m_current, delta);
    std::optional<HouseAd> ad;
    // At most one round of the list. If it ends on an ad place with no ad to fill it, the method
    // returns with position, ad and timer untouched.
    for (int tries = 0; tries < count && m_slides[target].isAd; ++tries) {
        const QList<HouseAd> active = ads().billboardAds();
        if (!active.isEmpty()) {
            // The modulo fits the counter to the ads active now: a value of 7 with 3 ads picks
            // index 1.
            ad = active[ads().takeRoundRobin() % active.size()];
            break;
        }
        target = step(target, delta); // no ad to show: the place is skipped
    }
    if (m_slides[target].isAd && !ad)
        return;
    m_current = target;
    m_currentAd = m_slides[target].isAd ? ad : std::nullopt;
    // Slides have three, one or no buttons, so an index kept from the previous slide could point
    // past the end.
    m_focusedButton = 0;
    emit changed();
    prefetchAround(target);
    qint64 delay = ad ? qint64(ad->duration) : kContentSlideSeconds;
    // A move by the user leaves more time to read: the usual 8 s become 15 s, an ad of 20 s keeps
    // its 20 s and one of 90 s is cut to 60 s. Moves by the timer use the plain duration.
    if (!fromTimer)
        delay = std::clamp(delay, kMinUserDelaySeconds, kMaxUserDelaySeconds);
    armRotation(delay);
}

void HomeBillboardPanel::prefetchAround(int start)
{
    TmdbEnrichmentService &service = enrichment();
    int asked = 0;
    // Looks forward only and doesn't wrap at the end. Ad places don't use up the limit of 4: from
    // index 0 with an ad at index 2, the titles at 0, 1, 3 and 4 are taken.
    for (int i = start; i < m_slides.size() && asked < kPrefetchSlides; ++i) {
        const HomeSlide &slide = m_slides[i];
        if (slide.isAd || !slide.item)
            continue;
        ++asked;
        if (const std::optional<M3UEntry> entry = slide.item->metadataEntry())
            // Only the slide in view is asked for at once; the others go through the
            // service's debounce.
            service.enqueueFetch(*entry, slide.item->kind == HomeRailItemKind::movie, i == start);
    }
}

const HomeRailItem *HomeBillboardPanel::currentItem() const
{
    if (m_current < 0 || m_current >= m_slides.size() || !m_slides[m_current].item)
        return nullptr;
    // Points into m_slides, so it is valid only until a refresh replaces the list. Don't keep it
    // across a co_await.
    return &*m_slides[m_current].item;
}

QString HomeBillboardPanel::emptyText() const
{
    return AppStrings::tr(QStringLiteral("Cargando lo último…"));
}

QString HomeBillboardPanel::adTag() const
{
    return AppStrings::tr(QStringLiteral("PUBLICIDAD"));
}

QString HomeBillboardPanel::view() const
{
    if (m_loading)
        return QStringLiteral("loading");
    if (m_slides.isEmpty())
        return QStringLiteral("empty");
    // An ad place for which no ad has been chosen counts as empty. The index needs no check here,
    // because refreshOnce and advance keep it within a list that isn't empty.
    if (m_slides[m_current].isAd)
        return m_currentAd ? QStringLiteral("ad") : QStringLiteral("empty");
    return QStringLiteral("content");
}

QStringList HomeBillboardPanel::buttons() const
{
    if (m_slides.isEmpty())
        return {};
    if (m_slides[m_current].isAd) {
        if (m_currentAd && m_currentAd->link)
            return {AppStrings::tr(QStringLiteral("Más info"))};
        return {};
    }
    return {AppStrings::tr(QStringLiteral("Ver ahora")), AppStrings::tr(QStringLiteral("Más info")),
            AppStrings::tr(QStringLiteral("Ver más"))};
}

QString HomeBillboardPanel::badge() const
{
    if (m_slides.isEmpty())
        return QString();
    // Ad places count too: index 2 of 12 slides reads "3 / 12", whether or not some of them are
    // ads.
    return QString::number(m_current + 1) + QStringLiteral(" / ") + QString::number(m_slides.size());
}

QString HomeBillboardPanel::kicker() const
{
    const HomeRailItem *item = currentItem();
    return item ? HomeSlides::kicker(*item) : QString();
}

QString HomeBillboardPanel::title() const
{
    const HomeRailItem *item = currentItem();
    return item ? item->label() : QString();
}

QString HomeBillboardPanel::contentId() const
{
    const HomeRailItem *item = currentItem();
    if (!item)
        return QString();
    const std::optional<M3UEntry> entry = item->metadataEntry();
    return entry ? TmdbEnrichmentService::contentIdFor(*entry) : QString();
}

QString HomeBillboardPanel::imageUrl() const
{
    const HomeRailItem *item = currentItem();
    return item ? item->imageUrl().value_or(QString()) : QString();
}

QString HomeBillboardPanel::adImage() const
{
    if (!m_currentAd)
        return QString();
    const QString &image = m_currentAd->image;
    const bool web = image.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || image.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return web ? image : QString();
}

QString HomeBillboardPanel::hint() const
{
    return AppStrings::tr(QStringLiteral("▲▼ cambiar   ·   ◀▶ botones   ·   OK elegir   ·   ← menú"));
}

} // namespace tesk
