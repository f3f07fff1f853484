/*
 * Runs the parental control settings as coroutines that push a page, wait on it and start another
 * flow when a row is chosen. The row id links the two: run() passes it to openSection(), the
 * sub-pages to handle(), toggleList(), handleKeyword() or copyBlocks(). Pages redraw from the
 * services when those notify, so flows change the service rather than the rows. Edits of filters,
 * lists and keywords first pass unlockForChange(), which may ask for the PIN. The screen or page
 * can vanish during a wait, so flows that need them afterwards test a QPointer first.
 */
#include "profiles/parental/parental_settings_screen.h"
#include "shell/ui/icon_name.h"

#include "shell/app/app_root.h"
#include "content/account/local_profile_service.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "profiles/parental/parental_control_service.h"
#include "profiles/parental/parental_settings_rows.h"
#include "profiles/parental/pin_entry_overlay.h"
#include "profiles/parental/recovery_code_dialog.h"
#include "profiles/dialogs/text_entry_dialog.h"
#include "content/playlists/local_playlist_repository.h"

#include <memory>

namespace tesk {

namespace {

// Has to equal the length of the code that ParentalControlService::makeRecoveryCode() produces.
constexpr int kRecoveryCodeLength = 8;
// The session opened by an edit is shorter than the 30 minutes of an explicit unlock, yet long
// enough to make several edits with one PIN entry.
constexpr int kEditUnlockMinutes = 5;
constexpr int kKeywordMaxLength = 24;
const QString kTag = QStringLiteral("[Tesk][ParentalSettings]");

// Plain coroutines for the overlays' checks: the closures handed to the overlay only
// forward to them, so no coroutine reads captures of a closure that is gone.
QCoro::Task<PinCheck> asCheck(QCoro::Task<bool> task)
{
    // A bool has only two outcomes, so whatever made the call answer false reaches the overlay as
    // rejected.
    const bool yes = co_await std::move(task);
    co_return yes ? PinCheck::accepted : PinCheck::rejected;
}

// Accepts whatever is entered, because at setup there is no stored PIN to compare with. The shared
// string carries the entry to the flow that opened the overlay.
QCoro::Task<PinCheck> keepPin(std::shared_ptr<QString> kept, QString pin)
{
    *kept = pin;
    co_return PinCheck::accepted;
}

// Keeps the entry before it is checked, and each attempt overwrites the one before. After a
// rejected 1111 and an accepted 2222 the string holds 2222, so it is the right PIN once the
// overlay reports success.
QCoro::Task<PinCheck> checkAndKeep(ParentalControlService *parental, std::shared_ptr<QString> kept, QString pin)
{
    *kept = pin;
    const PinCheck check = co_await parental->checkPin(pin);
    co_return check;
}

// Reads the old PIN from the string that checkAndKeep() filled, since changePin() wants the old
// and the new one together.
QCoro::Task<PinCheck> changeTo(ParentalControlService *parental, std::shared_ptr<QString> kept, QString pin)
{
    const bool changed = co_await parental->changePin(*kept, pin);
    co_return changed ? PinCheck::accepted : PinCheck::rejected;
}

// Reads the playlists for the lists page and redraws it, while it is open.
QCoro::Task<> loadPlaylistsInto(std::function<QCoro::Task<PlaylistSourceList>()> load,
                                std::shared_ptr<std::optional<PlaylistSourceList>> target,
                                QPointer<TvSettingsListPage> page)
{
    PlaylistSourceList loaded;
    // Without a loader the result is an empty list, not nullopt, so the page moves on from its
    // loading row to the one saying there are no playlists.
    if (load)
        loaded = co_await load();
    *target = loaded;
    // The pointer is null if the page was closed during the read. The target is shared, so writing
    // to it above is fine even then.
    if (page)
        page->rebuild();
}

QString withName(const QString &translated, const QString &name)
{
    QString text = translated;
    const qsizetype at = text.indexOf(QStringLiteral("{n}"));
    return at < 0 ? text : text.replace(at, 3, name);
}

} // namespace

ParentalSettingsScreen::ParentalSettingsScreen(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

void ParentalSettingsScreen::snack(const QString &text, int durationMs)
{
    if (m_services.snacks)
        m_services.snacks->show(text, durationMs);
}

// A live pointer is not enough: the page must also still be among the host's pages. This reads
// members, so after a wait callers test the screen's own QPointer first.
bool ParentalSettingsScreen::isShown(const Page &page) const
{
    return page && m_services.pages && m_services.pages->pageObjects().contains(page.data());
}

// Common path of the pages here. The unique_ptr stays in this coroutine's frame and owns the page,
// which is destroyed when the coroutine ends; nothing may keep the raw pointer beyond that, which
// is why the callbacks receive a QPointer.
QCoro::Task<> ParentalSettingsScreen::showPage(QString title, QString icon, TvSettingsListPage::RowsOf rows,
                                               OnChosen onChosen, std::function<void(Page)> onShown)
{
    auto page = std::make_unique<TvSettingsListPage>(std::move(title), std::move(icon), std::move(rows));
    TvSettingsListPage *raw = page.get();
    // Both sources are watched because rows depend on the parental state as well as on the names
    // and number of profiles.
    raw->rebuildOn(m_services.parental, &ParentalControlService::changed);
    raw->rebuildOn(m_services.profiles, &LocalProfileService::changed);
    // With the page as context object the connection ends together with it, so onChosen cannot be
    // called for a destroyed page.
    connect(raw, &TvSettingsListPage::chosen, raw, [raw, onChosen](const QString &id) { onChosen(Page(raw), id); });
    PageHost *pages = m_services.pages;
    // Has to come before the wait below, which holds this coroutine while the page is open; work
    // started after it would be too late for the page.
    if (onShown)
        onShown(Page(raw));
    co_await pushPage(pages, raw);
}

QCoro::Task<> ParentalSettingsScreen::run()
{
    ParentalControlService *parental = m_services.parental;
    LocalProfileService *profiles = m_services.profiles;
    // Evaluated again at every rebuild, so it captures the services and asks them for the current
    // values instead of holding a copy of the state.
    TvSettingsListPage::RowsOf rows = [parental, profiles] {
        return ParentalSettingsRows::main(parental->state(), parental->isSessionUnlocked(), profiles->active(),
                                          int(profiles->profiles().size()));
    };
    // A signal handler cannot wait for a coroutine, so the section is started detached while run()
    // goes on waiting for the main page.
    OnChosen onChosen = [this](Page, QString id) { detach(openSection(std::move(id)), "parental settings: section"); };
    co_await showPage(AppStrings::tr("Control Parental"), "family_restroom"_icon, std::move(rows),
                      std::move(onChosen));
}

// Maps a row of the main page to its sub-page; an id that is not listed here does nothing.
QCoro::Task<> ParentalSettingsScreen::openSection(QString id)
{
    ParentalControlService *parental = m_services.parental;
    LocalProfileService *profiles = m_services.profiles;
    // Serves the PIN page and the filter page alike, as their row ids do not overlap.
    OnChosen handleRow = [this](Page page, QString row) { detach(handle(page, std::move(row)), "parental settings: row"); };
    if (id == QStringLiteral("pin")) {
        TvSettingsListPage::RowsOf rows = [parental] {
            return ParentalSettingsRows::pin(parental->state(), parental->isSessionUnlocked());
        };
        co_await showPage(AppStrings::tr("Control de acceso"), "lock"_icon, std::move(rows), handleRow);
    } else if (id == QStringLiteral("lists")) {
        co_await showListsPage();
    } else if (id == QStringLiteral("filters")) {
        TvSettingsListPage::RowsOf rows = [parental] { return ParentalSettingsRows::filters(parental->state()); };
        co_await showPage(AppStrings::tr("Filtros de contenido"), "filter_list"_icon, std::move(rows),
                          handleRow);
    } else if (id == QStringLiteral("apply_profiles")) {
        TvSettingsListPage::RowsOf rows = [parental, profiles] {
            return ParentalSettingsRows::apply(profiles->profiles(), parental->activeProfileId());
        };
        OnChosen copy = [this](Page page, QString row) { detach(copyBlocks(page, std::move(row)), "parental settings: copy"); };
        co_await showPage(AppStrings::tr("Aplicar a perfiles"), "groups"_icon, std::move(rows), std::move(copy));
    }
}

// Fixed ids are compared whole and the filter rows come last by prefix: "filter_" has seven
// characters, so "filter_abc" toggles the filter "abc".
QCoro::Task<> ParentalSettingsScreen::handle(Page page, QString id)
{
    if (id == QStringLiteral("pin_setup"))
        co_await setupPin(page);
    else if (id == QStringLiteral("pin_change"))
        co_await changePin(page);
    else if (id == QStringLiteral("pin_lock"))
        co_await toggleSessionLock();
    else if (id == QStringLiteral("pin_disable"))
        co_await switchOff(page, false);
    else if (id == QStringLiteral("pin_recover"))
        co_await switchOff(page, true);
    else if (id == QStringLiteral("custom_keywords"))
        co_await openKeywords(page);
    else if (id.startsWith(QStringLiteral("filter_")))
        co_await toggleFilter(id.mid(7));
}

QCoro::Task<bool> ParentalSettingsScreen::askPin(QString title, QString subtitle)
{
    ParentalControlService *parental = m_services.parental;
    // Captures the service and not the screen, so an entry can still be checked if the screen goes
    // while the overlay is open. The overlay also gets the service's lockout, the counter that
    // wrong entries share.
    PinEntryOverlayController::Verify verify = [parental](QString pin) { return parental->checkPin(std::move(pin)); };
    const bool accepted = co_await showPinEntryOverlay(m_services.dialogs, std::move(title), std::move(verify),
                                                       &parental->lockout(), std::move(subtitle));
    co_return accepted;
}

// Gate in front of the edits. With no PIN set or a session already running it answers true at
// once; otherwise a right PIN opens a five-minute session, so further edits in that time pass
// without a question. True says nothing about the screen still being there: callers have to test
// that themselves.
QCoro::Task<bool> ParentalSettingsScreen::unlockForChange(QString title)
{
    ParentalControlService *parental = m_services.parental;
    if (!parental->state().pinEnabled || parental->isSessionUnlocked())
        co_return true;
    const bool accepted = co_await askPin(std::move(title));
    if (!accepted)
        co_return false;
    // Uses the local pointer because the wait for the PIN may have outlived the screen, and
    // m_services with it.
    co_await parental->unlockSession(kEditUnlockMinutes);
    co_return true;
}

// Takes the new PIN first and stores it afterwards, so leaving the overlay early changes nothing.
// No lockout is passed, as there are no wrong entries to count.
QCoro::Task<> ParentalSettingsScreen::setupPin(Page page)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    DialogHost *dialogs = m_services.dialogs;
    auto kept = std::make_shared<QString>();
    PinEntryOverlayController::Verify keep = [kept](QString pin) { return keepPin(kept, std::move(pin)); };
    const bool entered = co_await showPinEntryOverlay(dialogs, AppStrings::tr("Crear PIN de control parental"),
                                                      std::move(keep), nullptr,
                                                      AppStrings::tr("Elige un PIN de 4 dígitos"), true);
    if (!entered)
        co_return;
    QString code;
    // The service throws when a record cannot be stored. Caught here, that ends the flow with a
    // log line and no recovery code is displayed.
    try {
        code = co_await parental->setupPin(*kept);
    } catch (const std::exception &error) {
        DebugLog::line(kTag, QStringLiteral("PIN not stored: ") + QString::fromUtf8(error.what()));
        co_return; // the PIN stays off; the page still offers the setup
    }
    // Storing the records is another wait, so the dialog opens only if the screen exists and the
    // page is still shown. The screen is tested first because isShown() reads its members.
    if (!self || !isShown(page))
        co_return;
    co_await showRecoveryCodeDialog(dialogs, code);
}

// Works in two steps: the first overlay proves the current PIN and keeps it, the second one hands
// the new PIN to the service along with it. Both closures share the string, so it lives as long as
// either needs it.
QCoro::Task<> ParentalSettingsScreen::changePin(Page page)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    DialogHost *dialogs = m_services.dialogs;
    auto kept = std::make_shared<QString>();
    PinEntryOverlayController::Verify current = [parental, kept](QString pin) {
        return checkAndKeep(parental, kept, std::move(pin));
    };
    const bool known = co_await showPinEntryOverlay(dialogs, AppStrings::tr("Cambiar PIN"), std::move(current),
                                                    &parental->lockout(), AppStrings::tr("Ingresa tu PIN actual"));
    if (!known || !self || !isShown(page))
        co_return;
    // Only the service pointer and the shared string are captured, so this closure does not depend
    // on the screen. The change itself happens inside the overlay's check, so nothing remains to
    // be done after it closes.
    PinEntryOverlayController::Verify change = [parental, kept](QString pin) {
        return changeTo(parental, kept, std::move(pin));
    };
    co_await showPinEntryOverlay(dialogs, AppStrings::tr("Nuevo PIN"), std::move(change), nullptr, QString(), true);
}

// Locking needs no PIN, unlocking does. The direction comes from the service at this moment and
// not from the label of the chosen row.
QCoro::Task<> ParentalSettingsScreen::toggleSessionLock()
{
    ParentalControlService *parental = m_services.parental;
    if (parental->isSessionUnlocked()) {
        co_await parental->lockSession();
        co_return;
    }
    const bool accepted = co_await askPin(AppStrings::tr("Desbloquear"), AppStrings::tr("PIN para acceso temporal (30 min)"));
    // The default of 30 minutes equals ParentalControlState::kMaxSessionSeconds; a session with an
    // end further ahead would not count as unlocked.
    if (accepted)
        co_await parental->unlockSession();
}

// The check does the work itself: an accepted entry means that parental control is already off
// when the overlay closes. Only the message is left to do, and it is dropped if the page has gone.
QCoro::Task<> ParentalSettingsScreen::switchOff(Page page, bool withRecoveryCode)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    // The recovery call already answers with a PinCheck, while disabling by PIN answers with a
    // bool and goes through asCheck().
    PinEntryOverlayController::Verify verify;
    if (withRecoveryCode)
        verify = [parental](QString code) { return parental->recoverWithCode(std::move(code)); };
    else
        verify = [parental](QString pin) { return asCheck(parental->disableParentalControl(std::move(pin))); };
    const QString title = withRecoveryCode ? AppStrings::tr("¿Olvidaste tu PIN?") : AppStrings::tr("Desactivar control parental");
    const QString subtitle =
            withRecoveryCode ? AppStrings::tr("Usa tu código de recuperación") : AppStrings::tr("Ingresa tu PIN para confirmar");
    // The overlay has to collect eight digits for the recovery code but only a PIN's length
    // otherwise.
    const int length = withRecoveryCode ? kRecoveryCodeLength : PinEntryOverlayController::kPinLength;
    const bool off = co_await showPinEntryOverlay(m_services.dialogs, title, std::move(verify), &parental->lockout(),
                                                  subtitle, false, length);
    if (off && self && isShown(page))
        snack(AppStrings::tr("Control parental desactivado"), 4000);
}

// Asks for the PIN before the page opens and not just before an edit, because the page itself
// displays the hidden words.
QCoro::Task<> ParentalSettingsScreen::openKeywords(Page page)
{
    QPointer<ParentalSettingsScreen> self(this);
    const bool allowed = co_await unlockForChange(AppStrings::tr("Palabras clave propias"));
    // Showing the page uses the screen's members, so both the screen and the page underneath must
    // have survived the PIN entry.
    if (!allowed || !self || !isShown(page))
        co_return;
    ParentalControlService *parental = m_services.parental;
    TvSettingsListPage::RowsOf rows = [parental] { return ParentalSettingsRows::keywords(parental->state()); };
    OnChosen onChosen = [this](Page keywords, QString id) {
        detach(handleKeyword(keywords, std::move(id)), "parental settings: keyword");
    };
    co_await showPage(AppStrings::tr("Palabras clave propias"), "tune"_icon, std::move(rows), std::move(onChosen));
}

QCoro::Task<> ParentalSettingsScreen::toggleFilter(QString filterId)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    const bool allowed = co_await unlockForChange(AppStrings::tr("Modificar filtros"));
    if (!allowed || !self)
        co_return;
    // Read after the wait, so the direction follows the state as it is now and not as it was when
    // the row was chosen.
    if (parental->state().enabledFilterIds.contains(filterId))
        co_await parental->disableFilter(filterId);
    else
        co_await parental->enableFilter(filterId);
}

QCoro::Task<> ParentalSettingsScreen::showListsPage()
{
    ParentalControlService *parental = m_services.parental;
    // Shared by the row function and the loader, and nullopt until the loader writes to it.
    // Neither captures the other, so the read may finish after the page has closed.
    auto playlists = std::make_shared<std::optional<PlaylistSourceList>>();
    TvSettingsListPage::RowsOf rows = [parental, playlists] {
        return ParentalSettingsRows::lists(*playlists, parental->state().blockedPlaylistIds);
    };
    // Rows without the prefix, such as the hint, are ignored. "list_" has five characters, and the
    // rest is the playlist id.
    OnChosen onChosen = [this](Page, QString id) {
        if (id.startsWith(QStringLiteral("list_")))
            detach(toggleList(id.mid(5)), "parental settings: list");
    };
    // The page shows its loading row until the repository answers.
    std::function<void(Page)> onShown = [load = m_services.loadPlaylists, playlists](Page page) {
        detach(loadPlaylistsInto(load, playlists, page), "parental settings: playlists");
    };
    co_await showPage(AppStrings::tr("Listas bloqueadas"), "checklist"_icon, std::move(rows),
                      std::move(onChosen), std::move(onShown));
}

QCoro::Task<> ParentalSettingsScreen::toggleList(QString playlistId)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    const bool allowed = co_await unlockForChange(AppStrings::tr("Modificar listas bloqueadas"));
    if (!allowed || !self)
        co_return;
    // As with the filters, whether to block or unblock is decided only after the PIN entry, from
    // the current state.
    if (parental->state().blockedPlaylistIds.contains(playlistId))
        co_await parental->unblockPlaylist(playlistId);
    else
        co_await parental->blockPlaylist(playlistId);
}

QCoro::Task<> ParentalSettingsScreen::handleKeyword(Page page, QString id)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    if (id == QStringLiteral("add")) {
        // Tested before the dialog opens, so nobody types a word that cannot be added: with ten
        // stored, only the message appears.
        if (parental->state().customKeywords.size() >= ParentalControlService::kMaxKeywords) {
            snack(AppStrings::tr("Máximo 10 palabras"));
            co_return;
        }
        TextEntryDialogOptions options;
        options.icon = "tune"_icon;
        options.heading = AppStrings::tr("Añadir palabra clave");
        options.hint = AppStrings::tr("Escribe una palabra…");
        options.maxLength = kKeywordMaxLength;
        // Stored keywords are upper case, so the dialog is set to give that form.
        options.upperCase = true;
        options.cancelLabel = AppStrings::tr("Cancelar");
        options.confirmLabel = AppStrings::tr("Añadir");
        const std::optional<QString> text = co_await showTextEntryDialog(m_services.dialogs, options);
        // The order matters: a cancelled dialog gives nullopt, which must be ruled out before the
        // text is read, and the screen must exist before isShown() is called. Blank input counts
        // as cancelling.
        if (!text || text->trimmed().isEmpty() || !self || !isShown(page))
            co_return;
        // The unlock that opened this page may have lapsed while the page stayed open.
        const bool allowed = co_await unlockForChange(AppStrings::tr("Palabras clave propias"));
        if (allowed && self)
            co_await parental->addCustomKeyword(text->trimmed());
    } else if (id.startsWith(QStringLiteral("kw_"))) {
        // Removing a word also asks again if the session has ended. The id without its
        // three-character prefix is the keyword.
        const bool allowed = co_await unlockForChange(AppStrings::tr("Palabras clave propias"));
        if (allowed && self)
            co_await parental->removeCustomKeyword(id.mid(3));
    }
}

// Works out targets and message before the first wait, while the profile list is at hand, and
// keeps them as its own copies. Profiles may then change during the PIN entry without affecting
// the loop.
QCoro::Task<> ParentalSettingsScreen::copyBlocks(Page page, QString rowId)
{
    QPointer<ParentalSettingsScreen> self(this);
    ParentalControlService *parental = m_services.parental;
    QStringList targets;
    QString done;
    for (const LocalProfile &profile : m_services.profiles->profiles()) {
        // The active profile is the source of the copy and never a target, not even for "all".
        if (profile.id == parental->activeProfileId())
            continue;
        if (rowId == QStringLiteral("all")) {
            targets << profile.id;
        } else if (rowId == QStringLiteral("pf_") + profile.id) {
            targets << profile.id;
            done = withName(AppStrings::tr("Bloqueos copiados a {n}"), profile.name);
        }
    }
    if (rowId == QStringLiteral("all"))
        done = AppStrings::tr("Bloqueos aplicados a todos los perfiles");
    // Reached when the chosen profile no longer exists or the row is not a copy row; returning
    // here avoids asking for a PIN with nothing to do.
    if (targets.isEmpty())
        co_return;
    const bool allowed = co_await unlockForChange(AppStrings::tr("Aplicar bloqueos a otros perfiles"));
    if (!allowed || !self)
        co_return;
    // False means that a write failed and the copying stopped there, so earlier targets may
    // already have the new blocks when the failure message appears.
    const bool copied = co_await parental->applyBlocksToProfiles(targets);
    if (self && isShown(page))
        snack(copied ? done : AppStrings::tr("No se pudieron copiar los bloqueos"));
}

// Hosts passed in take precedence, and each missing one is filled from the app root if there is
// one. Without a page host nothing can be shown, so the call ends there.
QCoro::Task<> openParentalSettings(PageHost *pages, DialogHost *dialogs, SnackBarHost *snacks)
{
    AppRoot *root = AppRoot::instance();
    if (root) {
        pages = pages ? pages : root->pages();
        dialogs = dialogs ? dialogs : root->dialogs();
        snacks = snacks ? snacks : root->snackBars();
    }
    if (!pages)
        co_return;
    ParentalSettingsScreen::Services services;
    services.parental = &ParentalControlService::instance();
    services.profiles = &LocalProfileService::instance();
    services.pages = pages;
    services.dialogs = dialogs;
    services.snacks = snacks;
    // A coroutine without captures, so it has no closure data that could be gone when it resumes.
    // The repository is a local in its frame and therefore lives through the wait.
    services.loadPlaylists = []() -> QCoro::Task<PlaylistSourceList> {
        const LocalPlaylistRepository repository;
        const PlaylistSourceList loaded = co_await repository.load();
        co_return loaded;
    };
    // The page host is the parent and may delete the screen on its own, for instance when it is
    // destroyed itself; the QPointer notices that, so the screen is not deleted a second time
    // below.
    QPointer<ParentalSettingsScreen> screen = new ParentalSettingsScreen(std::move(services), pages);
    co_await screen->run();
    // Flows still waiting for a dialog find the screen gone and stop.
    if (screen)
        screen->deleteLater();
}

} // namespace tesk
