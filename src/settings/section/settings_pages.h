#pragma once

#include "settings/section/settings_catalog.h"
#include "settings/pages/settings_context.h"

#include <QCoro/QCoroTask>

namespace tesk {

// The settings' own pages and dialogs (accounts, metadata, cache, performance,
// combined lists, group ordering, language, time format, device type, terms), each
// opened on the context's hosts; completes when it has closed.
class SettingsPages {
public:
    static QCoro::Task<> open(SettingsContext context, SettingsAction action);
    // Keeps the Tesk.Settings views in programs that link the library piecemeal.
    static void keepViewsRegistered();
};

} // namespace tesk
