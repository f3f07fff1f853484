#pragma once

#include "content/account/epg_source.h"
#include "content/models/epg_library.h"
#include "content/models/m3u_entry.h"
#include "settings/pages/settings_context.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tesk {

// What the diagnostics report is made of, read on the UI thread (the lists and the guide
// are shared, not copied).
struct DiagnosticsSnapshot {
    M3UEntryList live;
    M3UEntryList movies;
    EpgLibrary guide;
    bool liveGuideLoaded = false;
    std::optional<EpgSource> guideSource;

    // The process-wide index, guide, live guide provider and account provider.
    static DiagnosticsSnapshot current();
};

// The settings' diagnostics report "tesk_diagnostics.txt": counts of the loaded
// catalogue and guide, the guide source shown only as its host (and port), and the
// films of the groups named after recent years. Nothing of a source's, account's or
// request's own texts goes into it besides the group titles and entry names.
class SettingsDiagnostics {
public:
    static constexpr const char *kFileName = "tesk_diagnostics.txt";

    struct Outcome {
        bool written = false;
        QString path;  // where the report went (written) or would have gone
        QString error; // why it was not written; empty when nothing was tried
    };

    // The report's text, UTF-8, every line ended by a line feed. Pure: runs in a worker.
    static QByteArray buildReport(const DiagnosticsSnapshot &snapshot);
    // Builds the report in a worker and writes it atomically into `folder` (an earlier
    // report stays when the write fails).
    static QCoro::Task<Outcome> writeReport(DiagnosticsSnapshot snapshot, QString folder);
    // The whole export: asks for the external storage folder (none: nothing happens),
    // writes the report and, while the settings screen is shown, says where it went or
    // why it failed.
    static QCoro::Task<Outcome> exportReport(SettingsContext context);
};

} // namespace tesk
