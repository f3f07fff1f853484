#pragma once

#include "content/models/epg_library.h"
#include "content/epg/epg_programs_index.h"

#include <QObject>

namespace tesk {

// The one guide of the running program, with its lookup index: the live screens, the
// player's information bar and the live guide provider read it; guide loads and the
// performance switch replace it. Starts empty; nothing clears it. UI thread only.
class EpgCache : public QObject {
    Q_OBJECT
public:
    // The process-wide guide, created on first use.
    static EpgCache &instance();
    explicit EpgCache(QObject *parent);

    const EpgLibrary &library() const { return m_library; }
    const EpgProgramsIndex &index() const { return m_index; }

    // Replaces the guide and its index together, then notifies. The guide it
    // replaces is freed in a worker (a large one takes a while to free).
    void update(EpgLibrary library);
    // The same with an index already built from `library` (in a worker, so that a
    // large guide's index costs the UI thread nothing).
    void update(EpgLibrary library, EpgProgramsIndex index);

    // A guide and its index built together off the UI thread.
    struct Indexed {
        EpgLibrary library;
        EpgProgramsIndex index;
    };
    static Indexed indexed(EpgLibrary library);

signals:
    void changed();

private:
    EpgLibrary m_library;
    EpgProgramsIndex m_index;
};

} // namespace tesk
