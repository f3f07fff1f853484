/*
 * Opens detail pages on a page stack and leads from a series page to the shell's Series section.
 * openEntry() and openSeries() both end in openPage(), which fills in a default player, wires the
 * page to the stack's signals, starts it and waits until it has closed. The way back out pops the
 * page, marks the series active in the index and picks the list row to land on. Missing hosts and
 * indexes are replaced by the application's root ones, and no state is kept between calls.
 */
#include "screens/detail/content_detail_launcher.h"
#include "shell/root_playlist_index.h"

#include "shell/ui/page_host.h"
#include "shell/app/app_root.h"
#include "playlist/index/series_grouping.h"
#include "platform/i18n/app_strings.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/navigation/tv_nav_controller.h"
#include "playback/vod/video_player_screen.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QPointer>
#include <QSet>

#include <memory>

namespace tesk {

namespace {

// Can still give null when there is no AppRoot, so callers have to test the result.
PageHost *detailPagesOr(PageHost *host)
{
    if (host)
        return host;
    return AppRoot::instance() ? AppRoot::instance()->pages() : nullptr;
}

PlaylistIndexReader &detailIndexOr(PlaylistIndexReader *index)
{
    return index ? *index : rootPlaylistIndex();
}

// Pops whatever is on top at the time of the call, so it has to run before anything else is pushed
// over the detail page.
void popTopPage(PageHost *host)
{
    if (PageHost *pages = detailPagesOr(host))
        pages->pop(pages->top());
}

// The ids of the listed groups that gather the provider group `group` (a merged row,
// such as one row for every Netflix group, is listed by its first group's id).
QSet<QString> rowIdsGathering(const QString &group, PlaylistIndexReader &index)
{
    QSet<QString> ids;
    for (const SmartCatalogSection &section : index.catalogSectionsForContentType(ContentType::series))
        for (const GroupSummary &summary : section.groups)
            if (summary.originalGroups.contains(group))
                ids.insert(summary.id);
    return ids;
}

// The list row of the series' group in the Series list column: its position, else the
// row that gathers it with other groups, else the first row that is not pinned, else 0.
int seriesRowFor(const SeriesGroup &series, PlaylistIndexReader &index)
{
    const ListColumnRows rows = SectionListGroups::rowsFor(ContentType::series, index, AppStrings::currentLocale());
    // Three passes in order of preference. With rows [pinned, "Drama", "Netflix"], a group "Drama"
    // gives 1; a group gathered by the "Netflix" row gives 2; a group found nowhere gives 1, the
    // first row that is not pinned.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].id == series.group)
            return i;
    const QSet<QString> gathering = rowIdsGathering(series.group, index);
    // Pinned rows are passed over here, though the exact match above accepts one.
    for (int i = 0; i < rows.size(); ++i)
        if (gathering.contains(rows[i].id) && !PinnedSectionGroups::isPinnedLabel(rows[i].id))
            return i;
    for (int i = 0; i < rows.size(); ++i)
        if (!PinnedSectionGroups::isPinnedLabel(rows[i].id))
            return i;
    return 0;
}

} // namespace

QCoro::Task<> ContentDetailLauncher::openEntry(PageHost *host, M3UEntry entry, SearchDetailServices services)
{
    // The empty callback makes the page offer playback instead of the way to the series.
    return openPage(host, std::move(entry), {}, std::move(services));
}

QCoro::Task<> ContentDetailLauncher::openSeries(PageHost *host, TvNavController *nav, SeriesGroup series,
                                                ViewSeries onViewSeries, SearchDetailServices services)
{
    // Built before `series` is moved into the callback below; afterwards it would be read from a
    // moved-from object.
    M3UEntry entry = series.metadataEntry();
    if (!onViewSeries) {
        // Copied out now because `services` is moved away at the end, and the callback runs much
        // later.
        PlaylistIndexReader *index = services.index;
        // The callback owns its copy of the series. The controller is tracked by a QPointer and
        // may disappear while the page is open; `host` and `index` are plain pointers and have to
        // outlive the page.
        onViewSeries = [host, nav = QPointer<TvNavController>(nav), series = std::move(series), index] {
            navigateToSeriesSection(host, nav, series, index);
        };
    }
    return openPage(host, std::move(entry), std::move(onViewSeries), std::move(services));
}

QCoro::Task<> ContentDetailLauncher::openPage(PageHost *host, M3UEntry entry, ViewSeries onViewSeries,
                                              SearchDetailServices services)
{
    PageHost *pages = detailPagesOr(host);
    if (!pages)
        co_return;
    // A play function supplied by the caller wins; the default pushes the player on the same
    // stack, over the detail page.
    if (!services.play) {
        services.play = [pages = QPointer<PageHost>(pages)](PlayableSource source, QList<PlayableSource> queue,
                                                            int queueIndex) {
            return VideoPlayerScreen::push(pages, std::move(source), std::move(queue), queueIndex);
        };
    }
    // The page belongs to this coroutine's frame: it lives until the wait below has ended and is
    // destroyed when the coroutine finishes.
    auto page = std::make_unique<SearchDetailPanel>(std::move(entry), std::move(onViewSeries), std::move(services));
    SearchDetailPanel *panel = page.get();
    // Whoever pops the page (a key, "Atrás", the launcher's way to the series), it
    // knows at once that it is closed.
    QObject::connect(pages, &PageHost::popped, panel, [panel](PageController *popped) {
        // The signal reports any page popped from the stack, including a player above this one,
        // hence the comparison. The panel is the connection's context, so the connection ends with
        // it.
        if (popped == panel)
            panel->markClosed();
    });
    QObject::connect(pages, &PageHost::topChanged, panel, [pages, panel] { panel->setOnTop(pages->top() == panel); });
    // Started before the push, so the season, metadata and resume requests are under way when the
    // page appears.
    panel->start();
    co_await pushPage(pages, panel);
    // Covers a page that ended without the popped signal; after that signal it does nothing, as
    // markClosed() acts once.
    panel->markClosed();
}

void ContentDetailLauncher::navigateToSeriesSection(PageHost *host, TvNavController *nav, const SeriesGroup &series,
                                                    PlaylistIndexReader *index)
{
    // Done before the controller is tested, so the detail page closes even when there is nowhere
    // to navigate.
    popTopPage(host);
    if (!nav)
        return;
    // Stacked before the section changes, so that it records the place being left.
    nav->pushReturnPoint();
    PlaylistIndexReader &provider = detailIndexOr(index);
    // The series is made active before the section body opens on it.
    provider.openSeries(seriesKeyFor(series.title));
    for (int section : nav->mainSectionIndices()) {
        if (nav->typeOf(section) != ContentType::series)
            continue;
        nav->goToSectionBody(section, seriesRowFor(series, provider));
        return;
    }
}

void ContentDetailLauncher::enterSeriesInPlace(PageHost *host, const std::function<void()> &callback)
{
    popTopPage(host);
    if (callback)
        callback();
}

QString ContentDetailLauncher::seriesKeyOf(const M3UEntry &entry)
{
    return seriesKeyFor(entry.seriesTitle ? *entry.seriesTitle : entry.name);
}

std::optional<SeriesGroup> ContentDetailLauncher::seriesGroupForEntry(const M3UEntry &entry,
                                                                      PlaylistIndexReader *index)
{
    // Tested first, so entries of other sections do not cause an index read.
    if (entry.section != ContentSection::series)
        return std::nullopt;
    const PlaylistIndex current = detailIndexOr(index).index();
    // The pointer leads into the map held by the local `current`, so the series is returned as a
    // copy.
    if (const SeriesGroup *series = current.seriesMap->find(seriesKeyOf(entry)))
        return *series;
    return std::nullopt;
}

} // namespace tesk
