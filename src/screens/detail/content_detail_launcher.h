#pragma once

#include "content/models/m3u_entry.h"
#include "content/models/series_group.h"
#include "screens/detail/search_detail_panel.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tesk {

class PageHost;
class PlaylistIndexReader;
class TvNavController;

// The one way a section screen opens the detail page of an entry or a series, and
// the bridge from a series page's "Ver serie" to the shell's Series section. Only
// static operations; it keeps nothing between calls. `host` is the page stack to
// push on (null: the root's); `index` the playlist index (null: the process-wide one).
class ContentDetailLauncher {
public:
    using ViewSeries = SearchDetailPanel::ViewSeries;

    // Pushes the detail page of `entry` without a view-series action; completes when
    // the page has closed.
    static QCoro::Task<> openEntry(PageHost *host, M3UEntry entry, SearchDetailServices services = {});
    // Pushes the detail page of the whole series with a view-series action: the given
    // one, else navigateToSeriesSection with the same host, controller and series.
    static QCoro::Task<> openSeries(PageHost *host, TvNavController *nav, SeriesGroup series,
                                    ViewSeries onViewSeries = {}, SearchDetailServices services = {});
    // Leaves the detail page for the Series section with this series open: pops the
    // top page, stacks a return point, marks the series active in the index, then opens
    // the first Series section of the menu in its body on the series' group row (the
    // first non-pinned row when the group is not listed, 0 without rows). Without a
    // Series section in the menu it stops after marking the series.
    static void navigateToSeriesSection(PageHost *host, TvNavController *nav, const SeriesGroup &series,
                                        PlaylistIndexReader *index = nullptr);
    // Pops the top page (the detail page), then runs `callback`.
    static void enterSeriesInPlace(PageHost *host, const std::function<void()> &callback);

    // The synthetic entry that stands for a whole series.
    static M3UEntry seriesMetadataEntry(const SeriesGroup &series) { return series.metadataEntry(); }
    // An entry's series key: its series title, else its name, lower-cased and trimmed.
    static QString seriesKeyOf(const M3UEntry &entry);
    // The series of a series-section entry in the index's series map; none for other
    // sections (without reading the index) or when the map has no such series.
    static std::optional<SeriesGroup> seriesGroupForEntry(const M3UEntry &entry,
                                                          PlaylistIndexReader *index = nullptr);

private:
    static QCoro::Task<> openPage(PageHost *host, M3UEntry entry, ViewSeries onViewSeries,
                                  SearchDetailServices services);
};

} // namespace tesk
