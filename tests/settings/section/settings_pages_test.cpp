/*
 * Drives the settings pages and dialogs with key presses and row taps, and checks the rows, stored
 * values and messages that result. A page opens as a coroutine that ends when the page closes, so
 * the tests detach it, pump the event loop until the expected page is on top, and then act on it.
 * The pages get their hosts through a SettingsContext, while the stores and services they change
 * are passed beside it. TearDown closes what is still open and waits for the detached tasks before
 * the hosts go away.
 */
#include "shell/ui/page_host.h"
#include "content/account/local_profile_service.h"
#include "content/account/playlist_account_store.h"
#include "content/epg/iptv_performance_settings.h"
#include "platform/i18n/app_strings.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "platform/json/json.h"
#include "platform/storage/secure_store.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/tv_settings_list_page.h"
#include "profiles/account/expiry_notification_badge.h"
#include "playlist/index/lazy_playlist_index.h"
#include "playlist_screens/playlist_manager_screen.h"
#include "settings/pages/account_settings_screen.h"
#include "settings/section/device_type_dialog.h"
#include "settings/pages/group_ordering_settings_screen.h"
#include "settings/pages/iptv_performance_settings_screen.h"
#include "settings/pages/list_settings_screens.h"
#include "settings/section/terms_privacy_dialog.h"
#include "settings/settings_test_keys.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::keyDown;
using tesk::testing::keyRepeat;
using tesk::testing::keyUp;

namespace {

QStringList titlesOf(const QList<TvSettingsRow> &rows)
{
    QStringList titles;
    for (const TvSettingsRow &row : rows)
        titles << row.title;
    return titles;
}

// Pages over their own hosts and a private preference file.
struct SettingsPagesTest : ::testing::Test {
    // Members are destroyed in reverse order, so the clock, declared first, outlasts the
    // preferences and hosts below it.
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    PageHost pages;
    DialogHost dialogs;
    SnackBarHost snacks;
    QObject screen;

    // Declared last and so destroyed first. SecureStore is given only its address, which TearDown
    // takes back while the object still exists.
    InMemorySecureStore secrets;

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(&secrets);
    }
    void TearDown() override
    {
        // Popping the pages lets the coroutines that await them end, and pumping until no detached
        // task runs keeps them from touching the hosts after the fixture is gone. The secure store
        // is taken away last, since a finishing task may still use it.
        while (pages.top())
            pages.pop(pages.top());
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        SecureStore::setInstance(nullptr);
    }
    // A provider that read `infos` from the preference store.
    std::unique_ptr<PlaylistAccountStore> accountsOf(const QList<AccountInfo> &infos)
    {
        // Writes the accounts as JSON under the preference key and has the store load them, so
        // they take the normal reading path. The returned store must outlive whatever is built on
        // its raw pointer, such as a badge.
        Json list = Json::array();
        for (const AccountInfo &info : infos)
            list.push_back(info.toJson());
        prefs->setString(QStringLiteral("tesk_accounts_v1"), QString::fromUtf8(json::dump(list)));
        auto provider = std::make_unique<PlaylistAccountStore>(nullptr);
        tesk::testing::waitFor(provider->loadFromPrefs());
        return provider;
    }
    SettingsContext context()
    {
        SettingsContext c;
        c.pages = &pages;
        c.dialogs = &dialogs;
        c.snackBars = &snacks;
        c.screen = &screen;
        return c;
    }
    // Returns at once when a list page is already on top, even if a newer one is on its way. A
    // test that opens a second list page therefore waits for the page count first. The result is
    // null when pumping ends without a list page on top.
    TvSettingsListPage *topList()
    {
        tesk::testing::pumpUntil([this] { return qobject_cast<TvSettingsListPage *>(pages.top()) != nullptr; });
        return qobject_cast<TvSettingsListPage *>(pages.top());
    }
    // OK on the row with `id` of the top list page.
    void choose(const QString &id)
    {
        // A failed ASSERT leaves only choose(), not the test that called it; the failure is
        // recorded and the test goes on.
        TvSettingsListPage *page = topList();
        ASSERT_NE(page, nullptr);
        const QList<TvSettingsRow> rows = page->list()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].id == id) {
                page->list()->tap(i);
                return;
            }
        }
        FAIL() << "no row " << id.toStdString();
    }
};

// The extra hour keeps the count of whole days steady: for 7 days the expiry lies 7 * 86'400'000 +
// 3'600'000 = 608'400'000 ms ahead, which still holds 7 full days if a little time passes. Without
// days the account has no expiry at all.
AccountInfo account(const QString &id, AccountStatus status, std::optional<qint64> days,
                        std::optional<QString> user = std::nullopt)
{
    AccountInfo info;
    info.playlistId = id;
    info.playlistName = QStringLiteral("Lista ") + id;
    info.username = std::move(user);
    info.status = status;
    if (days)
        info.expiresAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs() + *days * 86'400'000 + 3'600'000);
    return info;
}

} // namespace

TEST_F(SettingsPagesTest, AccountLabelsColoursAndSubtitlesFollowTheRulesInOrder)
{
    struct Case {
        AccountInfo info;
        QString label;
        QRgb colour;
    };
    AccountInfo past = account("p", AccountStatus::active, std::nullopt);
    past.expiresAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs() - 1000);
    // One hour ahead is less than a full day, so no whole day is left and the label is expected to
    // read as expired although the moment has not come.
    AccountInfo today = account("t", AccountStatus::active, std::nullopt);
    today.expiresAt = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs() + 3'600'000);
    // The rows show which rule wins. Status expired beats 30 days left, banned beats 3 days left,
    // and an expiry in the past beats status active. For active accounts the days then decide: 8
    // still reads as active, 7 is shown as a count, and 1 becomes the word for tomorrow. Without
    // an expiry, active and unknown show the status alone.
    const QList<Case> cases{
        {account("e", AccountStatus::expired, 30), "Expirada", 0xFFFF4444},
        {past, "Expirada", 0xFFFF4444},
        {today, "Expirada", 0xFFFF4444},
        {account("b", AccountStatus::banned, 3), "Bloqueada", 0xFFFF4444},
        {account("tr", AccountStatus::trial, 30), "Trial", 0xFF34C78A},
        {account("a8", AccountStatus::active, 8), "Activa", 0xFF34C78A},
        {account("a7", AccountStatus::active, 7), "7 días", 0xFFFF6B35},
        {account("a2", AccountStatus::active, 2), "2 días", 0xFFFF6B35},
        {account("a1", AccountStatus::active, 1), "Mañana", 0xFFFF6B35},
        {account("u", AccountStatus::unknown, std::nullopt), "—", 0x73FFFFFF},
        {account("n", AccountStatus::active, std::nullopt), "Activa", 0xFF34C78A},
    };
    for (const Case &c : cases) {
        const AccountSettingsScreen::Status status = AccountSettingsScreen::statusOf(c.info);
        EXPECT_EQ(status.label, c.label) << c.info.playlistId.toStdString();
        EXPECT_EQ(status.colour.rgba(), c.colour) << c.info.playlistId.toStdString();
    }
    AccountInfo full = account("f", AccountStatus::active, std::nullopt, QStringLiteral("ana"));
    full.expiresAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
    full.maxConnections = 2;
    full.activeConnections = 1;
    // The parts come in a fixed order: user, expiry as day/month/year without leading zeros, then
    // connections in use over the maximum.
    EXPECT_EQ(AccountSettingsScreen::subtitleOf(full), "ana · Vence 5/3/2026 · 1/2 conex.");
    AccountInfo onlyMax = account("m", AccountStatus::active, std::nullopt);
    onlyMax.maxConnections = 3;
    // A missing number of connections in use counts as 0, and absent parts leave no separator
    // behind.
    EXPECT_EQ(AccountSettingsScreen::subtitleOf(onlyMax), "0/3 conex.");
    EXPECT_EQ(AccountSettingsScreen::subtitleOf(account("x", AccountStatus::active, std::nullopt)), "Sin detalles");
}

TEST_F(SettingsPagesTest, AccountsPageRowsAndAnyRowOpensTheManager)
{
    // rows() is static and works on a plain list, so the layout can be checked without opening a
    // page. With no accounts the header is left out and the manage row stands alone.
    const QList<TvSettingsRow> none = AccountSettingsScreen::rows({});
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].title, "Gestionar listas IPTV");
    EXPECT_EQ(none[0].subtitle, "Añadir, editar o eliminar cuentas");
    EXPECT_EQ(none[0].icon, "playlist_add");
    const QList<TvSettingsRow> two =
            AccountSettingsScreen::rows({account("1", AccountStatus::active, 3, QStringLiteral("ana")),
                                         account("2", AccountStatus::expired, std::nullopt)});
    EXPECT_EQ(titlesOf(two), (QStringList{"CUENTAS EN ESTE DISPOSITIVO", "Lista 1", "Lista 2", "Gestionar listas IPTV"}));
    EXPECT_TRUE(two[0].isHeader);
    EXPECT_EQ(two[1].chip, "3 días");
    EXPECT_EQ(two[1].accent, QColor::fromRgba(0xFFFF6B35));
    EXPECT_EQ(two[2].chip, "Expirada");
    EXPECT_EQ(two[3].subtitle, "OK: editar · cambiar predeterminada · eliminar");
    EXPECT_EQ(two[3].accent, QColor::fromRgba(0xFF4F8EF7));

    PlaylistAccountStore accounts(nullptr);
    // Shared because the page is still open when the test body ends: the coroutine may set the
    // flag once TearDown pops the page, after the test's locals are gone.
    auto opened = std::make_shared<bool>(false);
    // Captures nothing on purpose of lifetime: parameters are copied into the coroutine's frame,
    // while captures would live in the lambda object and vanish with it at the end of the body.
    auto run = [](SettingsContext c, PlaylistAccountStore *a, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await AccountSettingsScreen::open(c, a);
        *done = true;
    };
    detach(run(context(), &accounts, opened), "test: accounts page");
    TvSettingsListPage *page = topList();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->list()->title(), "Cuentas IPTV");
    EXPECT_TRUE(page->handleKey(keyDown(Qt::Key_Return)));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return qobject_cast<PlaylistManagerScreen *>(pages.top()) != nullptr; }));
    // The accounts page did not wait for the manager: it is still open below it.
    EXPECT_EQ(pages.count(), 2);
    EXPECT_FALSE(*opened);
}

TEST_F(SettingsPagesTest, TheBadgeShowsTheWeekAheadInSpanishOnly)
{
    // The app runs in English while the texts expected below are Spanish: the badge does not
    // translate them.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    struct Case {
        QList<AccountInfo> infos;
        bool shown;
        bool urgent;
        QString text;
        QString detail;
        QRgb colour;
    };
    // For a single account, 1 or 2 days left is urgent and 3 is not. The first row shows nothing:
    // 8 days lies beyond the week, and an expired account is left out even with 3 days to go. Two
    // accounts in range give the plural text, which is not urgent although one of them ends
    // tomorrow.
    const QList<Case> cases{
        {{account("a", AccountStatus::active, 8), account("b", AccountStatus::expired, 3)}, false, false, "", "", 0},
        {{account("a", AccountStatus::active, 2)}, true, true, "Lista caduca en 2 días", "· Lista a", 0xFFFF6B35},
        {{account("a", AccountStatus::active, 3)}, true, false, "Lista caduca en 3 días", "· Lista a", 0xFFFFB020},
        {{account("a", AccountStatus::active, 1)}, true, true, "Lista caduca mañana", "· Lista a", 0xFFFF6B35},
        {{account("a", AccountStatus::active, 1), account("b", AccountStatus::trial, 6)}, true, false,
         "2 listas caducan pronto", "· ver Ajustes", 0xFFFFB020},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::unique_ptr<PlaylistAccountStore> accounts = accountsOf(c.infos);
        ExpiryNotificationBadge badge(accounts.get());
        EXPECT_EQ(badge.isShown(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(badge.isUrgent(), c.urgent);
        EXPECT_EQ(badge.text(), c.text);
        EXPECT_EQ(badge.detail(), c.detail);
        EXPECT_EQ(badge.colour().rgba(), c.colour);
    }
    // It follows the provider.
    std::unique_ptr<PlaylistAccountStore> accounts = accountsOf({account("a", AccountStatus::active, 3)});
    ExpiryNotificationBadge badge(accounts.get());
    ASSERT_TRUE(badge.isShown());
    // Nothing is pumped between the removal and the check, so the badge has to react within the
    // call.
    accounts->removePlaylist(QStringLiteral("a"));
    EXPECT_FALSE(badge.isShown());
}

TEST_F(SettingsPagesTest, GroupOrderingStoresOnlyTheChosenSectionAndBackChangesNothing)
{
    LazyPlaylistIndex index;
    auto run = [](SettingsContext c, LazyPlaylistIndex *i) -> QCoro::Task<> {
        co_await GroupOrderingSettingsScreen::open(c, i);
    };
    detach(run(context(), &index), "test: group ordering");
    TvSettingsListPage *overview = topList();
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(titlesOf(overview->list()->rows()), (QStringList{"Películas", "Series", "TV en vivo", "Radio"}));
    // Never chosen: what the index holds for each section.
    EXPECT_EQ(overview->list()->rows()[1].subtitle, "Orden Inteligente TESK");
    EXPECT_EQ(overview->list()->rows()[2].subtitle, "Orden del Proveedor");
    choose(QStringLiteral("series"));
    // topList() would accept the overview, which is a list page as well, so the count has to reach
    // 2 first.
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return pages.count() == 2; }));
    TvSettingsListPage *detail = topList();
    EXPECT_EQ(detail->list()->title(), "Orden en Series");
    EXPECT_EQ(titlesOf(detail->list()->rows()),
              (QStringList{"Orden del proveedor", "Alfabético", "Estilo clásico", "Orden Inteligente TESK"}));
    EXPECT_EQ(detail->list()->rows()[3].trailing, "check");
    EXPECT_EQ(detail->list()->rows()[3].subtitle, "Seleccionado");
    EXPECT_TRUE(detail->list()->rows()[1].dimmed);
    EXPECT_EQ(detail->list()->rows()[1].trailing, "blank");
    EXPECT_EQ(detail->list()->rows()[1].subtitle, "Inactivo");
    choose(QStringLiteral("alphabetic"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return pages.count() == 1; }));
    ASSERT_TRUE(tesk::testing::waitFor(prefs->flush()));
    // Listing the keys by prefix shows that a single one was written: the other three sections go
    // on showing their defaults without storing them.
    EXPECT_EQ(prefs->keys(QStringLiteral("tesk_group_order_mode_")), QStringList{"tesk_group_order_mode_series"});
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk_group_order_mode_series"), QString()), "alphabetic");
    // This is the overview page opened at the start, so its rows have to refresh once the detail
    // page has made its change.
    EXPECT_EQ(overview->list()->rows()[1].subtitle, "Alfabético");
    EXPECT_EQ(overview->list()->rows()[0].subtitle, "Orden Inteligente TESK");
    EXPECT_EQ(overview->list()->rows()[2].subtitle, "Orden del Proveedor");
    // Back on a detail page closes it without a change.
    choose(QStringLiteral("radio"));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return pages.count() == 2; }));
    EXPECT_TRUE(topList()->handleKey(keyDown(Qt::Key_Escape)));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return pages.count() == 1; }));
    EXPECT_EQ(index.getGroupOrderMode(ContentType::radio), SmartGroupMode::provider);
    // Unknown ids: films on the overview, the smart order on the detail page.
    EXPECT_EQ(GroupOrderingSettingsScreen::typeOfRow(QStringLiteral("games")), ContentType::movies);
    EXPECT_EQ(GroupOrderingDetailScreen::modeOfRow(QStringLiteral("x")), SmartGroupMode::smart);
}

TEST_F(SettingsPagesTest, TimeFormatAndLanguageChangeTheirOwnersAtOnce)
{
    PlaylistAccountStore accounts(nullptr);
    detach(TimeFormatSettingsScreen::open(context(), &accounts), "test: time format");
    TvSettingsListPage *clock24 = topList();
    EXPECT_EQ(clock24->list()->rows()[1].subtitle, "Seleccionado");
    choose(QStringLiteral("12h"));
    EXPECT_FALSE(accounts.use24h());
    EXPECT_EQ(clock24->list()->rows()[0].subtitle, "Seleccionado");
    EXPECT_EQ(clock24->list()->rows()[1].subtitle, "Inactivo");
    choose(QStringLiteral("24h"));
    tesk::testing::waitFor(PlaylistAccountStore::flushWrites());
    // Only the presence of the key is checked: the choice went to 12h and back to the initial 24h,
    // and even so it has to be stored.
    EXPECT_TRUE(prefs->contains(QStringLiteral("tesk_use_24h")));
    // A choice does not close this page, so it is popped by hand; otherwise topList() could return
    // it in place of the language page.
    pages.pop(clock24);

    LanguageController language(prefs.store());
    tesk::testing::waitFor(language.init());
    LocalProfileService profiles(&prefs.store());
    tesk::testing::waitFor(profiles.init());
    LanguageSettingsScreen::Services services{&language, &profiles};
    detach(LanguageSettingsScreen::open(context(), services), "test: language");
    TvSettingsListPage *languages = topList();
    EXPECT_EQ(titlesOf(languages->list()->rows()), (QStringList{"English", "Español", "Português", "Français"}));
    // SetUp chose Spanish, but the page speaks English: with no language stored, init() left
    // English as the active one.
    EXPECT_EQ(languages->list()->rows()[0].subtitle, "Selected");
    EXPECT_EQ(languages->list()->rows()[1].subtitle, "Spanish");
    choose(QStringLiteral("pt"));
    EXPECT_EQ(language.locale(), "pt");
    // The message comes in the language just chosen, so the switch has to happen before the text
    // is looked up.
    EXPECT_EQ(snacks.text(), "Idioma alterado para Português");
    EXPECT_EQ(languages->list()->rows()[2].subtitle, "Selecionado");
    ASSERT_TRUE(tesk::testing::waitFor(prefs->flush()));
    EXPECT_EQ(prefs->getString(QStringLiteral("app_language"), QString()), "pt");
    // The choice is kept twice, under the app's own key and inside the profiles' JSON. The match
    // is on raw text, so it also relies on the JSON having no space after the colon.
    EXPECT_TRUE(prefs->getString(QStringLiteral("tesk.profiles.v1"), QString()).contains(QStringLiteral("\"locale\":\"pt\"")));
    // The language already active: the controller stays, the snack bar shows again.
    snacks.clearSnackBars();
    choose(QStringLiteral("pt"));
    // The bar was cleared before the second choice; otherwise the message from the first one would
    // still satisfy this check.
    EXPECT_EQ(snacks.text(), "Idioma alterado para Português");
}

TEST_F(SettingsPagesTest, CombinedListsShowASpinnerUntilReadAndReloadOnEveryChoice)
{
    int reloads = 0;
    QList<bool> stored;
    bool answer = false;
    MultiListSettingsScreen::Services services;
    services.isEnabled = [&answer]() -> QCoro::Task<bool> { co_return answer; };
    services.setEnabled = [&stored](bool value) -> QCoro::Task<> {
        stored << value;
        co_return;
    };
    services.reload = [&reloads]() -> QCoro::Task<> {
        ++reloads;
        co_return;
    };
    detach(MultiListSettingsScreen::open(context(), services), "test: combined lists");
    TvSettingsListPage *page = topList();
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return !page->isBusy(); }));
    EXPECT_EQ(page->list()->rows()[1].trailing, "check");
    EXPECT_EQ(page->list()->rows()[1].subtitle, "Seleccionado");
    choose(QStringLiteral("on"));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return reloads == 1; }));
    EXPECT_EQ(snacks.text(), "Listas combinadas activadas — recargando…");
    EXPECT_EQ(page->list()->rows()[0].trailing, "check");
    choose(QStringLiteral("on"));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return reloads == 2; }));
    // The second "on" was stored and reloaded again although it was already chosen: the page does
    // not skip a repeated choice.
    EXPECT_EQ(stored, (QList<bool>{true, true}));
    choose(QStringLiteral("off"));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return reloads == 3; }));
    EXPECT_EQ(snacks.text(), "Listas combinadas desactivadas — cargando lista default…");
}

TEST_F(SettingsPagesTest, PerformancePageSwitchesTheModeOnEveryOkAndClosesOnceOnBack)
{
    IptvPerformanceSettings settings(nullptr);
    IptvPerformanceSettingsScreen page(&settings, &snacks);
    // The page stands alone, with no PageHost to close it, so a close shows up only as this signal
    // and the page goes on taking keys afterwards.
    QSignalSpy close(&page, &PageController::closeRequested);
    EXPECT_EQ(page.info(), "Desactivado: posters TMDB en series, EPG de 168 h y enriquecimiento al enfocar tarjetas.");
    EXPECT_TRUE(page.handleKey(keyDown(Qt::Key_Return)));
    EXPECT_TRUE(settings.enabled());
    EXPECT_EQ(page.info(), "Activo: imágenes del proveedor (M3U), sin TMDB en tarjetas, EPG limitado a 48 h y precarga "
                           "de logos de canales.");
    EXPECT_EQ(snacks.text(), "Modo rendimiento activado · se aplica al recargar la lista o volver a entrar a las secciones");
    // A held OK key toggles as well: this repeat flips the mode back.
    EXPECT_TRUE(page.handleKey(keyRepeat(Qt::Key_Return)));
    EXPECT_FALSE(settings.enabled());
    EXPECT_EQ(snacks.text(),
              "Modo rendimiento desactivado · se aplica al recargar la lista o volver a entrar a las secciones");
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(page.info(), "Off: TMDB posters for series, 168 h of EPG and enrichment when a card gets focus.");
    // A repeated Back is refused, so a key still held down from an earlier page does not close
    // this one; a fresh press does.
    EXPECT_FALSE(page.handleKey(keyRepeat(Qt::Key_Escape)));
    EXPECT_EQ(close.count(), 0);
    EXPECT_TRUE(page.handleKey(keyDown(Qt::Key_Escape)));
    EXPECT_EQ(close.count(), 1);
    EXPECT_TRUE(page.handleKey(keyDown(Qt::Key_Down)));
    EXPECT_TRUE(page.handleKey(keyDown(Qt::Key_Down)));
    // Focus starts at row 0 and the second Down leaves it on row 1, with no wrap to the top. OK on
    // this row asks to close, which brings the count to 2.
    EXPECT_EQ(page.focusedRow(), 1);
    EXPECT_TRUE(page.handleKey(keyDown(Qt::Key_Return)));
    EXPECT_EQ(close.count(), 2);
    EXPECT_FALSE(page.handleKey(KeyInput::classify(Qt::Key_Return, false, false)));
}

TEST_F(SettingsPagesTest, DeviceTypeDialogSetsTheModeOrClosesWithoutAChange)
{
    DeviceProfile profile(nullptr);
    DeviceTypeDialogController tablet(&profile, DeviceProfile::detectedKind(QSizeF(1280, 720)));
    EXPECT_EQ(tablet.detected(), "Detectado: Tablet");
    DeviceTypeDialogController phone(&profile, DeviceProfile::detectedKind(QSizeF(400, 800)));
    EXPECT_EQ(phone.detected(), "Detectado: Teléfono");

    auto done = std::make_shared<bool>(false);
    auto run = [](DialogHost *host, DeviceProfile *p, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        co_await showDeviceTypeDialog(host, p, QSizeF(1280, 720));
        *finished = true;
    };
    detach(run(&dialogs, &profile, done), "test: device dialog");
    // The dialog is expected on top as soon as detach returns, with no pumping in between.
    auto *dialog = qobject_cast<DeviceTypeDialogController *>(dialogs.top());
    ASSERT_NE(dialog, nullptr);
    // Focus begins on the current mode, here automatic at 0. The rows run automatic, phone,
    // tablet, TV, so three Downs reach TV at index 3.
    EXPECT_EQ(dialog->focusIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(dialog->handleKey(keyDown(Qt::Key_Down)));
    EXPECT_TRUE(dialog->handleKey(keyDown(Qt::Key_Return)));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return *done; }));
    EXPECT_EQ(profile.setting(), DeviceProfile::Setting::Tv);
    ASSERT_TRUE(tesk::testing::waitFor(prefs->flush()));
    EXPECT_EQ(prefs->getString(QStringLiteral("tesk.device.mode"), QString()), DeviceProfile::settingName(DeviceProfile::Setting::Tv));
    // "Cerrar" leaves the mode as it is.
    *done = false;
    detach(run(&dialogs, &profile, done), "test: device dialog");
    dialog = qobject_cast<DeviceTypeDialogController *>(dialogs.top());
    ASSERT_NE(dialog, nullptr);
    // The dialog opens on the mode set before, TV at index 3. One more Down goes past the four
    // modes to the close button.
    EXPECT_EQ(dialog->focusIndex(), 3);
    EXPECT_TRUE(dialog->handleKey(keyDown(Qt::Key_Down)));
    EXPECT_TRUE(dialog->handleKey(keyDown(Qt::Key_Return)));
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return *done; }));
    EXPECT_EQ(profile.setting(), DeviceProfile::Setting::Tv);

    // Its words in the interface language.
    AppStrings::setCurrentLocale(QStringLiteral("en"));
    EXPECT_EQ(tablet.title(), "Device type");
    EXPECT_EQ(phone.detected(), "Detected: Phone");
    EXPECT_EQ(tablet.closeLabel(), "Close");
    QStringList labels;
    for (const QVariant &row : tablet.rowList())
        labels << row.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"Automatic", "Phone", "Tablet", "TV"}));
    EXPECT_EQ(tablet.rowList().value(0).toMap().value(QStringLiteral("subtitle")), "Detects TV/tablet/phone by itself");
}

TEST_F(SettingsPagesTest, TermsDialogScrollsWithinTheTextSwallowsOtherKeysAndClosesOnce)
{
    TermsPrivacyDialogController dialog;
    QSignalSpy closed(&dialog, &TermsPrivacyDialogController::closed);
    dialog.setMaxOffset(400);
    EXPECT_TRUE(dialog.handleKey(keyDown(Qt::Key_Up)));
    EXPECT_EQ(dialog.offset(), 0);
    EXPECT_TRUE(dialog.handleKey(keyRepeat(Qt::Key_Down)));
    EXPECT_TRUE(dialog.handleKey(keyRepeat(Qt::Key_Down)));
    // Two steps make 320, so one step is 160; a third would reach 480 and is cut to the maximum of
    // 400.
    EXPECT_EQ(dialog.offset(), 320);
    EXPECT_TRUE(dialog.handleKey(keyRepeat(Qt::Key_Down)));
    EXPECT_EQ(dialog.offset(), 400);
    // Unrelated keys are reported as handled, so they go no further than the dialog.
    EXPECT_TRUE(dialog.handleKey(keyDown(Qt::Key_A)));
    EXPECT_FALSE(dialog.handleKey(KeyInput::classify(Qt::Key_A, false, false)));
    // A held OK is swallowed without closing, so the press that opened the dialog does not close
    // it by being held.
    EXPECT_TRUE(dialog.handleKey(keyRepeat(Qt::Key_Return)));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(dialog.handleKey(keyDown(Qt::Key_Escape)));
    dialog.handleKey(keyDown(Qt::Key_Return)); // closed already: nothing more
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(TermsPrivacyDialogController::text().startsWith(QStringLiteral("TÉRMINOS DE USO — TESK PLAYER\n")));
    // Only the opening line and the six headings are pinned, so the wording between them can
    // change without breaking this test.
    for (const char *heading : {"1. NATURALEZA DEL SERVICIO", "2. RESPONSABILIDAD DEL USUARIO", "3. CUENTAS Y PERFILES",
                                "4. PRIVACIDAD", "5. CONTENIDO PARA ADULTOS", "6. MODIFICACIONES"})
        EXPECT_TRUE(TermsPrivacyDialogController::text().contains(QString::fromUtf8(heading))) << heading;
}
