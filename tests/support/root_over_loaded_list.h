#pragma once

// The application's root over a list loaded into the index, in a real window (header
// only: for test programs that link the section screens' bodies they register).
#include "shell/app/app_shell.h"
#include "shell/app/terms_service.h"
#include "shell/device/device_profile.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/application_exit.h"
#include "playlist/index/lazy_playlist_index.h"
#include "shell/section_body_panel.h"
#include "support/loaded_shell.h"
#include "support/needs_display.h"
#include "support/root_in_window.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QList>
#include <QPair>
#include <QUrl>

#include <gtest/gtest.h>

namespace tesk::testing {

// A display test of section screens on the real root: an in-memory secret store, the
// shell's loader and source probe standing in for a loaded default list, the given
// section bodies registered, the terms accepted and the TV layout. The test loads its
// list into the process-wide index, then calls showRoot(). Skipped without a display.
class RootOverLoadedList : public ::testing::Test, public RootInWindow {
protected:
    using Bodies = QList<QPair<ContentType, QUrl>>;

    explicit RootOverLoadedList(Bodies bodies) : m_bodies(std::move(bodies)) {}

    void SetUp() override
    {
        TESK_NEEDS_DISPLAY();
        SecureStore::setInstance(&m_secrets);
        m_savedServices = AppShell::services();
        AppShell::services().findLoader = [this](QObject *) { return &m_loader; };
        AppShell::services().probeSources = [] { return std::make_shared<OneDefaultListProbe>(QStringLiteral("loaded")); };
        for (const auto &[kind, view] : m_bodies)
            SectionBodyPanel::registerBody(kind, view);
        ApplicationExit::setHandlerForTesting([] {});
        m_prefs->setInt(TermsService::kAcceptedVersionKey, 1);
        m_prefs->setString(DeviceProfile::kPreferenceKey, QStringLiteral("tv"));
        testing::waitFor(DeviceProfile::instance().init());
    }
    void TearDown() override
    {
        close();
        for (const auto &body : m_bodies)
            SectionBodyPanel::registerBody(body.first, QUrl());
        AppShell::services() = m_savedServices;
        ApplicationExit::setHandlerForTesting({});
        LazyPlaylistIndex::instance().resetForPlaylistSwitch();
        SecureStore::setInstance(nullptr);
    }

    // The root in a 1280 × 720 window, once the shell shows its sections and the
    // profile greeting has gone; null when it does not come.
    AppShell *showRoot()
    {
        if (!open(false))
            return nullptr;
        return waitForShell([this](AppShell *) {
            QQuickItem *greeting = find("welcomeSplash");
            return greeting && !greeting->isVisible() && find("appShell")->hasActiveFocus();
        });
    }

private:
    Bodies m_bodies;
    AppShell::Services m_savedServices;
    InMemorySecureStore m_secrets;
    ScopedPreferences m_prefs;
    LoadedListLoader m_loader{nullptr};
};

} // namespace tesk::testing
