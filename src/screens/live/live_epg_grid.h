#pragma once

#include "content/models/epg_program.h"
#include "content/models/m3u_entry.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace tesk {

class EpgCache;
class LiveEpgService;

// One block of a channel's programme strip: a programme, or a gap, spanning whole
// half-hour slots.
struct EpgGridBlock {
    int program = -1; // position in the channel's programme list; -1 for a gap
    int slotCount = 1;
    qint64 startMs = 0;
    bool isNow = false;
    int width() const;
    bool operator==(const EpgGridBlock &) const = default;
};

// The time rules of the live programme grid: twelve hours in 24 half-hour slots of
// 180 px (6 px per minute), starting at the last full or half hour, so the rows and
// the header agree on one window of time. Pure functions over the times given.
class LiveEpgGrid {
public:
    static constexpr int kChannelColumn = 220;
    static constexpr int kRowHeight = 64;
    static constexpr int kHeaderHeight = 28;
    static constexpr int kSlots = 24;
    static constexpr int kSlotMinutes = 30;
    static constexpr int kSlotWidth = 180;
    static constexpr int kPixelsPerMinute = kSlotWidth / kSlotMinutes;
    static constexpr int kTimelineWidth = kSlots * kSlotWidth;
    static constexpr int kStep = 360;
    static constexpr qint64 kSlotMs = qint64(kSlotMinutes) * 60'000;

    // The origin: local `now` with the minutes floored to :00 or :30, seconds dropped.
    static QDateTime timelineStart(const QDateTime &now);
    // Whole minutes from the origin to `now`, in pixels (0 to 174).
    static double scrollOffsetForNow(const QDateTime &now);
    // The first programme, in list order, overlapping [t, t + 30 min); -1 when none.
    static int programAt(const EpgProgramList &programs, qint64 t);
    // The blocks of one row: consecutive slots showing the very same programme (or
    // consecutive gaps) merge; the now block holds `nowMs`.
    static QList<EpgGridBlock> mergedSlots(const EpgProgramList &programs, qint64 originMs, qint64 nowMs);
    // The 24 header labels, "HH:mm" on a 24-hour clock whatever the time format setting.
    static QStringList timeSlotLabels(const QDateTime &origin);
    // A channel's programmes: the shared guide's when it has any for the channel, else
    // the live guide provider's slots.
    static EpgProgramList resolvePrograms(const M3UEntry &entry, const EpgCache &cache, const LiveEpgService &provider);
};

} // namespace tesk
