/*
 * Builds guide values from channel and programme maps and cuts a guide down to a time window. Each
 * constructor defined here leaves both map pointers non-null, which lets the accessors and
 * comparisons dereference them unchecked. Trimming leaves its source untouched: it fills a new
 * programme map and hands the channel map on by pointer.
 */
#include "content/models/epg_library.h"

#include "content/models/epg_hours.h"
#include "platform/async/clock.h"

namespace tesk {

namespace {

// One empty map serves every default-built guide, so two of them also pass sameAs(), which
// compares pointers.
const std::shared_ptr<const EpgChannelMap> &emptyChannels()
{
    static const auto empty = std::make_shared<const EpgChannelMap>();
    return empty;
}

const std::shared_ptr<const EpgProgramMap> &emptyPrograms()
{
    static const auto empty = std::make_shared<const EpgProgramMap>();
    return empty;
}

} // namespace

EpgLibrary::EpgLibrary() : m_channels(emptyChannels()), m_programs(emptyPrograms()) {}

EpgLibrary::EpgLibrary(EpgChannelMap channels, EpgProgramMap programs)
    : m_channels(std::make_shared<const EpgChannelMap>(std::move(channels))),
      m_programs(std::make_shared<const EpgProgramMap>(std::move(programs)))
{
}

EpgLibrary::EpgLibrary(std::shared_ptr<const EpgChannelMap> channels, std::shared_ptr<const EpgProgramMap> programs)
    : m_channels(channels ? std::move(channels) : emptyChannels()),
      m_programs(programs ? std::move(programs) : emptyPrograms())
{
}

qsizetype EpgLibrary::programCount() const
{
    qsizetype total = 0;
    for (const auto &entry : *m_programs)
        total += entry.second.size();
    return total;
}

EpgWindow EpgWindow::around(qint64 nowMs, int hours)
{
    // With nowMs 100'000'000 and hours 24 the window runs from 78'400'000 (21'600'000 back) to
    // 186'400'000.
    return EpgWindow{nowMs - 6 * kHourMs, nowMs + qint64(hours) * kHourMs};
}

EpgLibrary EpgLibrary::trimmedToWindow(int hours) const
{
    const EpgWindow window = EpgWindow::around(Clock::instance().nowMs(), hours);
    return trimmedToWindow(window.fromMs, window.toMs);
}

EpgLibrary EpgLibrary::trimmedToWindow(qint64 fromMs, qint64 toMs) const
{
    const EpgWindow window{fromMs, toMs};
    EpgProgramMap kept;
    for (const auto &[id, list] : *m_programs) {
        // Counting first settles the outcome before a list is built: a fully kept list is reused,
        // a list with nothing kept drops its id, and only a partly kept one is copied, into room
        // reserved for exactly keptCount programmes.
        qsizetype keptCount = 0;
        for (const EpgProgram &program : list)
            keptCount += window.keeps(program.start, program.stop) ? 1 : 0;
        if (keptCount == list.size()) {
            kept.insert(id, list); // shared, not copied
            continue;
        }
        if (keptCount == 0)
            continue;
        EpgProgramList inside;
        inside.reserve(keptCount);
        // A programme that straddles an end of the window is kept whole, with its own start and
        // stop; nothing is clipped.
        for (const EpgProgram &program : list) {
            if (window.keeps(program.start, program.stop))
                inside.append(program);
        }
        kept.insert(id, std::move(inside));
    }
    return EpgLibrary(m_channels, std::make_shared<const EpgProgramMap>(std::move(kept)));
}

bool EpgLibrary::operator==(const EpgLibrary &other) const
{
    return *m_channels == *other.m_channels && *m_programs == *other.m_programs;
}

QString epgLoadStateName(EpgLoadState state)
{
    switch (state) {
    case EpgLoadState::success:
        return QStringLiteral("success");
    case EpgLoadState::empty:
        return QStringLiteral("empty");
    case EpgLoadState::error:
        return QStringLiteral("error");
    case EpgLoadState::networkError:
        return QStringLiteral("networkError");
    }
    return QString();
}

} // namespace tesk
