#pragma once

#include "content/models/epg_program.h"
#include "platform/containers/ordered_map.h"

#include <QString>

#include <memory>
#include <optional>

namespace tesk {

using EpgChannelMap = OrderedMap<QString, EpgChannel>;
// Each list sorted by start; lists built here are never empty.
using EpgProgramMap = OrderedMap<QString, EpgProgramList>;

// A loaded programme guide: its channels and the programmes of each channel id (an
// id may have programmes without a channel entry and the other way round). An
// immutable value whose maps are shared between copies: copying a guide of
// hundreds of thousands of programmes costs two reference counts.
class EpgLibrary {
public:
    EpgLibrary();
    EpgLibrary(EpgChannelMap channels, EpgProgramMap programs);
    EpgLibrary(std::shared_ptr<const EpgChannelMap> channels, std::shared_ptr<const EpgProgramMap> programs);

    const EpgChannelMap &channels() const { return *m_channels; }
    const EpgProgramMap &programs() const { return *m_programs; }
    std::shared_ptr<const EpgChannelMap> sharedChannels() const { return m_channels; }

    bool hasPrograms() const { return !m_programs->isEmpty(); }
    qsizetype programCount() const;

    // The programmes from 6 hours before now (the process clock) to `hours` after
    // it, both ends included; channels whose list empties are dropped. The channel
    // map is shared with this guide, not copied.
    EpgLibrary trimmedToWindow(int hours) const;
    EpgLibrary trimmedToWindow(qint64 fromMs, qint64 toMs) const;

    // The stored JSON form is EpgLibraryCodec's (content/epg).

    bool operator==(const EpgLibrary &other) const;
    // The very same guide (shared maps), not only an equal one.
    bool sameAs(const EpgLibrary &other) const
    {
        return m_channels == other.m_channels && m_programs == other.m_programs;
    }

private:
    std::shared_ptr<const EpgChannelMap> m_channels;
    std::shared_ptr<const EpgProgramMap> m_programs;
};

// The window of a guide around `nowMs`: from 6 hours before to `hours` after.
struct EpgWindow {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    static EpgWindow around(qint64 nowMs, int hours);
    // Both ends included: a programme ending at `fromMs` or starting at `toMs` stays.
    bool keeps(qint64 startMs, qint64 stopMs) const { return stopMs >= fromMs && startMs <= toMs; }
};

// The outcome kind of a guide load.
enum class EpgLoadState { success, empty, error, networkError };
QString epgLoadStateName(EpgLoadState state);

// What a guide load gives. Immutable value.
struct EpgLoadResult {
    EpgLoadState state = EpgLoadState::empty;
    std::optional<EpgLibrary> library; // present with success
    std::optional<QString> message;    // diagnostic text of the other states
};

} // namespace tesk
