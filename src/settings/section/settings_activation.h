#pragma once

#include "playback/engine/decoder_preference.h"
#include "settings/section/settings_catalog.h"
#include "settings/pages/settings_context.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

// Carries out the action of a chosen settings card: opens its page, list manager,
// dialog or chooser on the context's hosts, or runs a short job, and completes when
// that is over (the page popped, the dialog closed, the job ended). Keeps no state.
class SettingsActivation {
public:
    // Receives a newly chosen decoder preference.
    using DecoderChosen = std::function<void(DecoderPreference)>;

    static QCoro::Task<> activate(SettingsContext context, SettingsAction action, DecoderPreference current,
                                  DecoderChosen onChosen);
    // The decoder chooser: Back stores nothing; a choice (the current one too) is stored,
    // then handed to `onChosen`.
    static QCoro::Task<> showDecoderPicker(SettingsContext context, DecoderPreference current,
                                           DecoderChosen onChosen);
    // The diagnostics report "tesk_diagnostics.txt" (SettingsDiagnostics).
    static QCoro::Task<> exportDiagnostics(SettingsContext context);
    // Refreshes the active playlist, then shows the loader's status while the screen is shown.
    static QCoro::Task<> refreshPlaylist(SettingsContext context);

    static constexpr int kSnackMs = 2'000;
    static constexpr int kDiagnosticsSnackMs = 5'000;
    static constexpr int kErrorSnackMs = 4'000;

private:
    static QCoro::Task<> signInCloud(SettingsContext context);
};

} // namespace tesk
