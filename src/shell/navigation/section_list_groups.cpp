#include "shell/navigation/section_list_groups.h"

#include "platform/async/async.h"
#include "platform/i18n/app_strings.h"
#include "platform/memory/release_in_worker.h"
#include "shell/navigation/pinned_section_groups.h"
#include "shell/navigation/section_list_stub.h"
#include "shell/navigation/shell_seams.h"
#include "playlist/index/lazy_playlist_index.h"

#include <QHash>

#include <algorithm>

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

RowsKey rowsKey(const PlaylistIndexReader &index, const QString &locale)
{
    return {&index,
            index.cacheGeneration(),
            index.listCacheGeneration(),
            index.currentHash().value_or(QString()),
            index.manifest() ? index.manifest()->total : -1,
            index.state().status,
            ShellSeams::revision(),
            locale};
}

// The rows made for each kind, with what they were made from.
QHash<int, std::pair<RowsKey, ListColumnRows>> &memo()
{
    static QHash<int, std::pair<RowsKey, ListColumnRows>> rows;
    return rows;
}

// The rows of each kind being made in a worker: what they are made from, the request's
// token, and the newest ask for other rows made meanwhile (started once these end).
struct PendingRows {
    RowsKey key;
    Generation::Token token = 0;
    std::function<void()> askAgain;
};

QHash<int, PendingRows> &pending()
{
    static QHash<int, PendingRows> requests;
    return requests;
}

Generation &requests()
{
    static Generation generation;
    return generation;
}

bool isCurrentRequest(int kind, Generation::Token token)
{
    const auto request = pending().constFind(kind);
    return request != pending().constEnd() && request->token == token;
}

void startMaking(int kind, RowsKey key, WorkerJob<ListColumnRows> job);

QCoro::Task<> makeInWorker(int kind, Generation::Token token, WorkerJob<ListColumnRows> job)
{
    ListColumnRows rows;
    try {
        rows = co_await runInWorker(std::move(job));
    } catch (...) {
        // The next request starts the work again.
        if (isCurrentRequest(kind, token))
            pending().remove(kind);
        throw;
    }
    if (!isCurrentRequest(kind, token))
        co_return;
    const auto request = pending().constFind(kind);
    if (request->askAgain) {
        // Outdated before they landed: dropped, and the newest ask is made now.
        const std::function<void()> askAgain = request->askAgain;
        pending().remove(kind);
        releaseInWorker(std::move(rows));
        askAgain();
        co_return;
    }
    memo().insert(kind, {request->key, std::move(rows)});
    pending().remove(kind);
    emit SectionListGroups::notifier().rowsReady();
}

void startMaking(int kind, RowsKey key, WorkerJob<ListColumnRows> job)
{
    // The kept rows were made from other inputs and are never served again: let go of
    // them now, not once the new rows are there beside them (a row per group).
    if (const auto kept = memo().constFind(kind); kept != memo().constEnd() && kept->first != key) {
        releaseInWorker(std::move(memo()[kind].second));
        memo().remove(kind);
    }
    const Generation::Token token = requests().next();
    pending().insert(kind, {std::move(key), token, {}});
    detach(makeInWorker(kind, token, std::move(job)), "list column rows");
}

// The kind's groups from the index, else its placeholder names.
WorkerJob<OrderedTitles> indexGroupsJob(ContentType kind, const PlaylistIndexReader &index)
{
    return [kind, indexGroups = ShellSeams::groupsForContentType(index, kind)] {
        OrderedTitles groups = indexGroups();
        return groups.isEmpty() ? OrderedTitles(SectionListStub::groupsFor(kind)) : groups;
    };
}
} // namespace

WorkerJob<ListColumnRows> SectionListGroups::rowsJob(ContentType kind, const PlaylistIndexReader &index,
                                                     const QString &locale)
{
    if (!indexReady(index))
        return [] { return ListColumnRows(); };
    GroupBlockTest blocked = ShellSeams::groupBlockTest();
    if (kind == ContentType::games) {
        return [blocked = std::move(blocked), locale] {
            const QString all = QStringLiteral("Todos los juegos");
            return blocked(all) ? ListColumnRows() : ListColumnRows{pinnedRow(all, locale)};
        };
    }
    if (kind != ContentType::movies && kind != ContentType::series) {
        // Merged as PinnedSectionGroups::merge does, without a merged copy of a million titles.
        return [kind, groups = indexGroupsJob(kind, index), blocked = std::move(blocked), locale] {
            OrderedTitles found = groups();
            if (found.isEmpty())
                return ListColumnRows();
            const QStringList fixed = PinnedSectionGroups::fixedLabels(kind);
            QList<ListColumnRow> top;
            for (const QString &label : fixed)
                if (!blocked(label))
                    top << pinnedRow(label, locale);
            found.removeIf([&](const QString &group) { return PinnedSectionGroups::isAmong(group, fixed) || blocked(group); });
            // The ordered titles become the rows as they are, unless a provider's group
            // carries a pinned label's name and is shown by that label's translation.
            bool special = false;
            for (qsizetype i = 0; i < found.size() && !special; ++i)
                special = PinnedSectionGroups::isSpecialLabel(found.at(i));
            if (!special)
                return ListColumnRows(std::move(top), std::move(found));
            ListColumnRows rows(std::move(top), OrderedTitles());
            for (qsizetype i = 0; i < found.size(); ++i) {
                const QString &group = found.at(i);
                rows << (PinnedSectionGroups::isSpecialLabel(group) ? pinnedRow(group, locale)
                                                                   : ListColumnRow{group, group});
            }
            return rows;
        };
    }
    const bool hideAdult = ShellSeams::hideAdultGroups();
    return [kind, sections = ShellSeams::catalogSections(index, kind, hideAdult), blocked = std::move(blocked),
            locale] {
        const QString recent = kind == ContentType::movies ? QStringLiteral("Últimas subidas")
                                                           : QStringLiteral("Nuevas temporadas");
        ListColumnRows rows{pinnedRow(recent, locale), pinnedRow(QStringLiteral("Historial"), locale)};
        const qsizetype pinned = rows.size();
        // One row per group of each section, shown by its display name ("Netflix" for
        // "Netflix 4K", "Películas 2026" for "2026 Estrenos").
        for (const auto &row : buildGroupRows(sections())) {
            const auto *item = dynamic_cast<const GroupItemRow *>(row.get());
            if (!item || blocked(item->summary.id))
                continue;
            const GroupSummary &group = item->summary;
            rows << ListColumnRow{group.id, group.displayName.isEmpty() ? group.id : group.displayName};
        }
        return rows.size() == pinned ? ListColumnRows() : rows;
    };
}

ListColumnRows SectionListGroups::computeRows(ContentType kind, const PlaylistIndexReader &index,
                                              const QString &locale)
{
    return rowsJob(kind, index, locale)();
}

ListColumnRows SectionListGroups::rowsFor(ContentType kind, const PlaylistIndexReader &index,
                                          const QString &locale)
{
    const RowsKey key = rowsKey(index, locale);
    auto it = memo().constFind(int(kind));
    if (it != memo().constEnd() && it->first == key)
        return it->second;
    ListColumnRows rows = computeRows(kind, index, locale);
    memo().insert(int(kind), {key, rows});
    return rows;
}

std::optional<ListColumnRows> SectionListGroups::readyRows(ContentType kind, const PlaylistIndexReader &index,
                                                           const QString &locale)
{
    if (!indexReady(index))
        return ListColumnRows();
    RowsKey key = rowsKey(index, locale);
    if (auto it = memo().constFind(int(kind)); it != memo().constEnd() && it->first == key)
        return it->second;
    // One making per kind at a time: the rows of a list of a million groups take a
    // second and a hundred megabytes, and the index changes several times while a list
    // loads. Rows asked for meanwhile are made once the running ones end.
    if (auto it = pending().find(int(kind)); it != pending().end()) {
        it->askAgain = {}; // asked for what is being made
        if (it->key != key) {
            it->askAgain = [kind, index = &index, locale] {
                startMaking(int(kind), rowsKey(*index, locale), rowsJob(kind, *index, locale));
            };
        }
        return std::nullopt;
    }
    startMaking(int(kind), std::move(key), rowsJob(kind, index, locale));
    return std::nullopt;
}

bool SectionListGroups::isMaking()
{
    return !pending().isEmpty();
}

SectionRowsNotifier &SectionListGroups::notifier()
{
    static SectionRowsNotifier *notifier = new SectionRowsNotifier;
    return *notifier;
}

} // namespace tesk
