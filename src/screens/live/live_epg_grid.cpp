/*
 * Places a channel's programmes on a row of half-hour slots and produces the matching header
 * labels. Rows and header both count slots from an origin passed in, so callers must hand the same
 * one to mergedSlots and timeSlotLabels. A block refers to its programme by list position and so
 * makes sense only beside the list it was built from.
 */
#include "screens/live/live_epg_grid.h"

#include "content/models/content_item.h"
#include "content/models/content_visual_item.h"
#include "content/epg/epg_cache.h"
#include "content/epg/epg_programs_index.h"
#include "content/epg/live_epg_service.h"

namespace tesk {

int EpgGridBlock::width() const
{
    return slotCount * LiveEpgGrid::kSlotWidth;
}

QDateTime LiveEpgGrid::timelineStart(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const QTime time = local.time();
    return QDateTime(local.date(), QTime(time.hour(), time.minute() < 30 ? 0 : 30), Qt::LocalTime);
}

double LiveEpgGrid::scrollOffsetForNow(const QDateTime &now)
{
    // Integer division drops the part minute: at 14:47:50 the origin is 14:30, which gives 17
    // minutes and 17 / 30 * 180 = 102 px.
    const qint64 minutes = timelineStart(now).msecsTo(now) / 60'000;
    return double(minutes) / kSlotMinutes * kSlotWidth;
}

int LiveEpgGrid::programAt(const EpgProgramList &programs, qint64 t)
{
    for (qsizetype i = 0; i < programs.size(); ++i) {
        // Both comparisons are strict, so a programme ending exactly at t, or starting exactly at
        // the slot's end, does not claim the slot.
        if (programs[i].start < t + kSlotMs && programs[i].stop > t)
            return int(i);
    }
    return -1;
}

QList<EpgGridBlock> LiveEpgGrid::mergedSlots(const EpgProgramList &programs, qint64 originMs, qint64 nowMs)
{
    QList<EpgGridBlock> blocks;
    int b = 0;
    while (b < kSlots) {
        const qint64 t = originMs + b * kSlotMs;
        const int program = programAt(programs, t);
        int e = 1;
        // Compares list positions, not titles, so back-to-back programmes with the same title stay
        // separate blocks, while neighbouring gaps, all -1, merge.
        while (b + e < kSlots && programAt(programs, originMs + (b + e) * kSlotMs) == program)
            ++e;
        const bool isNow = t <= nowMs && nowMs < t + e * kSlotMs;
        blocks.append(EpgGridBlock{program, e, t, isNow});
        b += e;
    }
    return blocks;
}

QStringList LiveEpgGrid::timeSlotLabels(const QDateTime &origin)
{
    QStringList labels;
    for (int i = 0; i < kSlots; ++i)
        labels << origin.addSecs(qint64(i) * kSlotMinutes * 60).toLocalTime().time().toString(QStringLiteral("HH:mm"));
    return labels;
}

EpgProgramList LiveEpgGrid::resolvePrograms(const M3UEntry &entry, const EpgCache &cache,
                                            const LiveEpgService &provider)
{
    if (!cache.library().programs().isEmpty()) {
        auto attributes = std::make_shared<ContentAttributes>();
        attributes->insert(QStringLiteral("tvg-id"), entry.id);
        attributes->insert(QStringLiteral("tvg-name"), entry.name);
        attributes->insert(QStringLiteral("stream-url"), entry.url);
        EpgProgramList found =
                epgProgramsForChannel(ContentVisualItem(entry.name, std::move(attributes)), cache.library(), cache.index());
        if (!found.isEmpty())
            return found;
    }
    EpgProgramList programs;
    // The label falls back to the name when the entry has no id.
    const QString channel = entry.id.isEmpty() ? entry.name : entry.id;
    for (const EpgSlot &slot : provider.programsFor(entry.id, entry.name)) {
        EpgProgram program;
        program.ch = channel;
        program.title = slot.title;
        program.desc = slot.desc;
        program.start = slot.start;
        program.stop = slot.stop;
        programs << program;
    }
    return programs;
}

} // namespace tesk
