#pragma once

#include "shell/ui/page_host.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/tv_settings_list_page.h"
#include "content/playlists/playlist_source.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

namespace tesk {

class LocalProfileService;
class ParentalControlService;

// The parental settings: a main page and its PIN, blocked-lists, filters, keywords and
// copy-to-profiles pages, each a TvSettingsListPage on the root's page stack whose
// rows (ParentalSettingsRows) follow the services. Every change goes through
// ParentalControlService. While a PIN is set and the session is locked, every change
// asks the PIN first and then leaves the system unlocked for 5 minutes. A flow that
// waited for a dialog goes on only while the page it started from is still shown.
class ParentalSettingsScreen : public QObject {
    Q_OBJECT
public:
    struct Services {
        ParentalControlService *parental = nullptr;
        LocalProfileService *profiles = nullptr;
        PageHost *pages = nullptr;
        DialogHost *dialogs = nullptr;
        SnackBarHost *snacks = nullptr;
        // The configured playlist sources, in the repository's order.
        std::function<QCoro::Task<PlaylistSourceList>()> loadPlaylists;
    };

    explicit ParentalSettingsScreen(Services services, QObject *parent = nullptr);

    // Shows the main page; completes when it is closed.
    QCoro::Task<> run();

private:
    using Page = QPointer<TvSettingsListPage>;
    using OnChosen = std::function<void(Page, QString)>;

    // Pushes a page and completes when it has been popped.
    QCoro::Task<> showPage(QString title, QString icon, TvSettingsListPage::RowsOf rows, OnChosen onChosen,
                           std::function<void(Page)> onShown = {});
    bool isShown(const Page &page) const;
    void snack(const QString &text, int durationMs = 3000);

    QCoro::Task<> openSection(QString id);
    QCoro::Task<> handle(Page page, QString id);
    QCoro::Task<> setupPin(Page page);
    QCoro::Task<> changePin(Page page);
    QCoro::Task<> toggleSessionLock();
    QCoro::Task<> switchOff(Page page, bool withRecoveryCode);
    QCoro::Task<> openKeywords(Page page);
    QCoro::Task<> toggleFilter(QString filterId);
    QCoro::Task<> toggleList(QString playlistId);
    QCoro::Task<> handleKeyword(Page page, QString id);
    QCoro::Task<> copyBlocks(Page page, QString rowId);
    QCoro::Task<> showListsPage();

    // Asks the parental PIN with `title`; true when it was accepted.
    QCoro::Task<bool> askPin(QString title, QString subtitle = {});
    // True when a change may go ahead: no PIN, an unlocked session, or a PIN just
    // accepted (which unlocks for 5 minutes).
    QCoro::Task<bool> unlockForChange(QString title);

    Services m_services;
};

// The settings' parental-control action: the parental settings on the given pages,
// dialogs and snack bars (null: the root's), over the process-wide services and the
// playlist repository. Completes when its main page has closed.
QCoro::Task<> openParentalSettings(PageHost *pages = nullptr, DialogHost *dialogs = nullptr,
                                   SnackBarHost *snacks = nullptr);

} // namespace tesk
