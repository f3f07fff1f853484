#include "shell/navigation/section_list_groups.h"

#include "platform/i18n/app_strings.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/section_list_stub.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QHash>

namespace tesk {

namespace {
bool indexReady(const PlaylistIndexReader &index)
{
    return index.state().status == IndexLoadStatus::ready && index.manifest().has_value();
}

ListColumnRow pinnedRow(const QString &label, const QString &locale)
{
    return {label, AppStrings::pinnedLabel(label, locale)};
}

// What the rows of one kind depend on besides the kind.
struct RowsKey {
    const PlaylistIndexReader *index = nullptr;
    qint64 cacheGeneration = 0;
    qint64 listCacheGeneration = 0;
    QString hash;
    qint64 total = 0;
    IndexLoadStatus status = IndexLoadStatus::idle;
    quint64 revision = 0;
    QString locale;
    friend bool operator==(const RowsKey &, const RowsKey &) = default;
};
} // namespace

QStringList SectionListGroups::groupsFor(ContentType kind, const PlaylistIndexReader &index)
{
    if (kind == ContentType::games)
        return {QStringLiteral("Todos los juegos")};
    QStringList groups = ShellSeams::groupsForContentType(index, kind);
    if (groups.isEmpty())
        groups = SectionListStub::groupsFor(kind);
    if (groups.isEmpty())
        return {};
    return PinnedSectionGroups::merge(kind, groups);
}

ListColumnRows SectionListGroups::computeRows(ContentType kind, const PlaylistIndexReader &index,
                                              const QString &locale)
{
    if (!indexReady(index))
        return {};
    ListColumnRows rows;
    if (kind != ContentType::movies && kind != ContentType::series) {
        for (const QString &label : groupsFor(kind, index)) {
            if (ShellSeams::isGroupBlocked(label))
                continue;
            rows << (PinnedSectionGroups::isSpecialLabel(label) ? pinnedRow(label, locale)
                                                                : ListColumnRow{label, label});
        }
        return rows;
    }
    const bool hideAdult = ShellSeams::hideAdultGroups();
    // One row per group of each section, shown by its display name ("Netflix" for
    // "Netflix 4K", "Películas 2026" for "2026 Estrenos").
    for (const auto &row : buildGroupRows(ShellSeams::catalogSections(index, kind, hideAdult))) {
        const auto *item = dynamic_cast<const GroupItemRow *>(row.get());
        if (!item || ShellSeams::isGroupBlocked(item->summary.id))
            continue;
        const GroupSummary &group = item->summary;
        rows << ListColumnRow{group.id, group.displayName.isEmpty() ? group.id : group.displayName};
    }
    if (rows.isEmpty())
        return {};
    const QString recent = kind == ContentType::movies ? QStringLiteral("Últimas subidas")
                                                       : QStringLiteral("Nuevas temporadas");
    rows.prepend(pinnedRow(QStringLiteral("Historial"), locale));
    rows.prepend(pinnedRow(recent, locale));
    return rows;
}

ListColumnRows SectionListGroups::rowsFor(ContentType kind, const PlaylistIndexReader &index,
                                          const QString &locale)
{
    static QHash<int, std::pair<RowsKey, ListColumnRows>> memo;
    const RowsKey key{&index,
                      index.cacheGeneration(),
                      index.listCacheGeneration(),
                      index.currentHash().value_or(QString()),
                      index.manifest() ? index.manifest()->total : -1,
                      index.state().status,
                      ShellSeams::revision(),
                      locale};
    auto it = memo.find(int(kind));
    if (it != memo.end() && it->first == key)
        return it->second;
    ListColumnRows rows = computeRows(kind, index, locale);
    memo.insert(int(kind), {key, rows});
    return rows;
}

} // namespace tesk
