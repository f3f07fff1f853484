#pragma once

#include "catalog/grouping/group_summary.h"
#include "content/models/app_section.h"
#include "shell/ui/tv_settings_page.h"
#include "settings/pages/settings_context.h"

#include <QCoro/QCoroTask>

namespace tesk {

class GroupOrderWriter;
class PlaylistIndexReader;

// The group ordering overview: films, series, live TV and radio with the order of their
// groups; choosing one opens its detail page. Rebuilt whenever the index notifies.
// The pages read the modes from the index and set them through its writer: the root's
// (rootPlaylistIndex, rootGroupOrderWriter) unless they are handed in.
class GroupOrderingSettingsScreen {
public:
    static QList<TvSettingsRow> rows(const PlaylistIndexReader &index);
    // "movies", "series", "live", "radio"; anything else is films.
    static ContentType typeOfRow(const QString &id);
    static QCoro::Task<> open(SettingsContext context);
    static QCoro::Task<> open(SettingsContext context, PlaylistIndexReader *reader, GroupOrderWriter *writer);
    // An index that is both (the playlist index itself).
    template <typename Index>
    static QCoro::Task<> open(SettingsContext context, Index *index)
    {
        return open(std::move(context), index, index);
    }
};

// The four orders of one section, the current one ticked. A choice is handed to the
// index (not awaited; the same order is stored again) and the page closes.
class GroupOrderingDetailScreen {
public:
    static QString titleFor(ContentType type);
    static QList<TvSettingsRow> rows(SmartGroupMode current);
    // "provider", "alphabetic", "classic"; anything else is the smart order.
    static SmartGroupMode modeOfRow(const QString &id);
    static QCoro::Task<> open(SettingsContext context, ContentType type, PlaylistIndexReader *reader,
                              GroupOrderWriter *writer);
};

} // namespace tesk
