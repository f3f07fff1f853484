#include "settings/section/settings_body_panel.h"

#include "shell/ui/page_host.h"
#include "content/account/playlist_account_store.h"
#include "platform/i18n/app_strings.h"
#include "platform/async/async.h"
#include "platform/async/async_counters.h"
#include "platform/async/clock.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"
#include "settings/settings_body_test_support.h"
#include "settings/section/settings_seams.h"
#include "shell/view_url.h"
#include "support/body_in_window.h"
#include "settings/settings_test_keys.h"
#include "support/qstring_printer.h"
#include "support/scoped_preferences.h"
#include "support/shown_texts.h"
#include "support/wait.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::keyDown;
using tesk::testing::kSettingsSection;
using tesk::testing::keyRepeat;
using tesk::testing::keyUp;

namespace {

// A page that stands for whatever an action opened; the test closes it.
class StandInPage : public PageController {
public:
    using PageController::PageController;
    QUrl view() const override { return {}; }
    bool handleKey(const KeyInput &) override { return false; }
};

// The settings body over its own hosts, nav and account provider; the actions are
// recorded and each waits on a stand-in page until the test pops it.
struct NewSettingsBodyPanelTest : ::testing::Test {
    ScopedManualClock clock;
    tesk::testing::ScopedPreferences prefs;
    PageHost pages;
    DialogHost dialogs;
    SnackBarHost snacks;
    PlaylistAccountStore accounts{nullptr};
    std::unique_ptr<TvNavController> nav;
    std::unique_ptr<SettingsBodyPanel> panel;
    QList<SettingsAction> activated;
    std::unique_ptr<StandInPage> standIn;

    void SetUp() override
    {
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        nav = tesk::testing::settingsSectionNav();
        SettingsBodyPanel::Services services = tesk::testing::settingsBodyServices(pages, dialogs, snacks, accounts);
        services.activate = [this](SettingsContext context, SettingsAction action, DecoderPreference,
                                   SettingsActivation::DecoderChosen) -> QCoro::Task<> {
            activated << action;
            standIn = std::make_unique<StandInPage>();
            co_await pushPage(context.pages, standIn.get());
        };
        panel = tesk::testing::startedSettingsBody(std::move(services), *nav);
    }
    void TearDown() override
    {
        while (pages.top())
            pages.pop(pages.top());
        tesk::testing::pumpUntil([] { return detachedTasksRunning() == 0; });
    }
    bool key(int k) { return panel->handleKey(keyDown(k)); }
};

} // namespace

TEST_F(NewSettingsBodyPanelTest, RailAndCardKeysMoveAsTheTableSays)
{
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(panel->categoryIndex(), 0);
    EXPECT_EQ(panel->categoryHeader().value("title").toString(), "Cuenta");
    // Up on the first category and Down on the last do nothing, but are handled.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(panel->categoryIndex(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(panel->categoryIndex(), 4);
    EXPECT_EQ(panel->categoryHeader().value("title").toString(), "Acerca de");
    // Into "Avanzado", to its third card; Left back to the rail keeps the card.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_FALSE(panel->railHasFocus());
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(panel->handleKey(keyRepeat(Qt::Key_Down)));
    EXPECT_EQ(panel->optionIndex(), 2);
    EXPECT_FALSE(key(Qt::Key_Right)); // Right in the cards goes on to the shell
    EXPECT_FALSE(key(Qt::Key_A));
    EXPECT_FALSE(panel->handleKey(keyUp(Qt::Key_Down)));
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(panel->optionIndex(), 2);
    EXPECT_TRUE(panel->handleKey(keyDown(Qt::Key_Return))); // OK on the rail enters the cards too
    EXPECT_FALSE(panel->railHasFocus());
    EXPECT_EQ(panel->optionIndex(), 2);
    // Down stops at the last card; Up on the first card returns to the rail.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_EQ(panel->optionIndex(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_FALSE(panel->railHasFocus());
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(panel->optionIndex(), 0);
    // A rail move always shows the new category from its first card.
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_EQ(panel->optionIndex(), 1);
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(panel->categoryIndex(), 2);
    EXPECT_EQ(panel->optionIndex(), 0);
    EXPECT_TRUE(panel->cardList().value(0).toMap().value("title").toString() == "Control Parental");
    // Nothing is shown focused while the rail has the focus; the summary follows the category.
    EXPECT_EQ(panel->summaryKind(), "");
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(panel->summaryKind(), "content");
}

TEST_F(NewSettingsBodyPanelTest, BackStepsOnceFromTheCardsThenLeavesAndTheMenuLayerTakesNoKeys)
{
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    EXPECT_TRUE(key(Qt::Key_Back));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    // While the menu has the focus, every key goes on to the shell.
    EXPECT_FALSE(key(Qt::Key_Down));
    EXPECT_FALSE(key(Qt::Key_Right));
    EXPECT_EQ(panel->categoryIndex(), 0);
    // Left on the rail leaves as well.
    nav->goToSectionBody(kSettingsSection, 0);
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

TEST_F(NewSettingsBodyPanelTest, TheWindowsBackIsOneStepPerEventAndLeftToAnOpenPage)
{
    QWindow window;
    const auto sendToWindow = [&window](QEvent::Type type, int k, bool autoRepeat) {
        QKeyEvent event(type, k, Qt::NoModifier, QString(), autoRepeat);
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down));
    // Key-down only: a held Back's repeats and the release pass on.
    EXPECT_TRUE(sendToWindow(QEvent::KeyPress, Qt::Key_Escape, false));
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(panel->optionIndex(), 1);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    sendToWindow(QEvent::KeyPress, Qt::Key_Escape, true);
    sendToWindow(QEvent::KeyRelease, Qt::Key_Escape, false);
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    // A page over the shell keeps its Back.
    StandInPage page;
    pages.push(&page);
    EXPECT_TRUE(key(Qt::Key_Right));
    sendToWindow(QEvent::KeyPress, Qt::Key_Escape, false);
    EXPECT_FALSE(panel->railHasFocus());
    pages.pop(&page);
    EXPECT_TRUE(sendToWindow(QEvent::KeyPress, Qt::Key_Back, false));
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_TRUE(sendToWindow(QEvent::KeyPress, Qt::Key_Back, false));
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
    // From the menu layer it is the shell's again.
    sendToWindow(QEvent::KeyPress, Qt::Key_Back, false);
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

TEST_F(NewSettingsBodyPanelTest, OkRunsTheFocusedCardAndTakesTheFocusBackWhenItsPageCloses)
{
    QSignalSpy focus(panel.get(), &SettingsBodyPanel::focusRequested);
    EXPECT_TRUE(key(Qt::Key_Down)); // "Mis listas"
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Return));
    ASSERT_EQ(activated, (QList<SettingsAction>{SettingsAction::openPlaylists}));
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return pages.top() != nullptr; }));
    EXPECT_EQ(panel->activationsFinished(), 0);
    focus.clear();
    pages.pop(pages.top());
    ASSERT_TRUE(tesk::testing::pumpUntil([this] { return panel->activationsFinished() == 1; }));
    EXPECT_GE(focus.count(), 1);
    // The cursor stays where it was.
    EXPECT_FALSE(panel->railHasFocus());
    EXPECT_EQ(panel->optionIndex(), 1);
    // A tap runs a card of the shown category, whatever is focused.
    panel->tapCard(3);
    EXPECT_EQ(activated.last(), SettingsAction::groupOrdering);
}

TEST_F(NewSettingsBodyPanelTest, CloudCardsShowOnlyOnceTheAccountIsPluggedInAndFollowItsAddress)
{
    EXPECT_EQ(panel->catalog().first().cards.size(), 4);
    SettingsCloudAccount &cloud = SettingsCloudAccount::instance();
    std::optional<QString> email;
    cloud.currentEmail = [&email] { return email; };
    cloud.signIn = [](SettingsContext) -> QCoro::Task<bool> { co_return false; };
    EXPECT_EQ(panel->catalog().first().cards.last().title, "Iniciar sesión");
    email = QStringLiteral("ana@example.com");
    EXPECT_EQ(panel->catalog().first().cards.size(), 6);
    EXPECT_EQ(panel->catalog().first().cards.last().value, "ana@example.com");
    cloud = SettingsCloudAccount();
}

TEST_F(NewSettingsBodyPanelTest, TheClockCardFollowsTheAccountProviderAtOnce)
{
    QSignalSpy changed(panel.get(), &SettingsBodyPanel::changed);
    tesk::testing::waitFor(accounts.setUse24h(false));
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(panel->cardList().value(3).toMap().value("valueRight").toString(), "12 horas (AM / PM)");
}

TEST(SettingsBodyInWindow, BackReachesTheScreenOnceWhateverHasTheFocus)
{
    AppStrings::setCurrentLocale(QStringLiteral("es"));
    const std::unique_ptr<TvNavController> nav = tesk::testing::settingsSectionNav();
    tesk::testing::BodyInWindow body;
    ASSERT_EQ(body.mount(viewUrl(u"Tesk.Settings", u"SettingsBody"), nav.get(), QVariant()), QString());
    auto *panel = body.view->property("controller").value<SettingsBodyPanel *>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(tesk::testing::pumpUntil([&] { return body.view->hasActiveFocus(); }));
    // The body has the focus and forwards its keys: one Back, one step.
    QTest::keyClick(&body.window, Qt::Key_Right);
    ASSERT_FALSE(panel->railHasFocus());
    QTest::keyClick(&body.window, Qt::Key_Escape);
    EXPECT_TRUE(panel->railHasFocus());
    EXPECT_EQ(nav->layer(), TvNavLayer::body);
    // Another item took the focus: Back still reaches the screen.
    QTest::keyClick(&body.window, Qt::Key_Right);
    QQuickItem elsewhere(body.window.contentItem());
    elsewhere.forceActiveFocus();
    ASSERT_TRUE(elsewhere.hasActiveFocus());
    QTest::keyClick(&body.window, Qt::Key_Escape);
    EXPECT_TRUE(panel->railHasFocus());
    QTest::keyClick(&body.window, Qt::Key_Escape);
    EXPECT_EQ(nav->layer(), TvNavLayer::menu);
}

// The account cards as the screen shows them in each language, the cloud account
// plugged in without a backend: the sign-in card and the reason it cannot work are in
// the chosen language, and no shown text is another language's.
TEST(SettingsBodyInWindow, TheCloudAccountCardShowsTheChosenLanguage)
{
    SettingsCloudAccount &cloud = SettingsCloudAccount::instance();
    cloud.signIn = [](SettingsContext) -> QCoro::Task<bool> { co_return false; };
    cloud.unavailableText = [] {
        return std::optional<QString>(QStringLiteral("La cuenta en la nube no está configurada en esta versión."));
    };
    struct Case {
        const char *language;
        QString title;
        QString subtitle;
    };
    const QList<Case> cases{
        {"es", "Iniciar sesión", "La cuenta en la nube no está configurada en esta versión."},
        {"en", "Sign in", "The cloud account is not configured in this version."},
        {"pt", "Entrar", "A conta na nuvem não está configurada nesta versão."},
        {"fr", "Se connecter", "Le compte cloud n'est pas configuré dans cette version."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const QString language = QString::fromLatin1(c.language);
        AppStrings::setCurrentLocale(language);
        const std::unique_ptr<TvNavController> nav = tesk::testing::settingsSectionNav();
        tesk::testing::BodyInWindow body;
        ASSERT_EQ(body.mount(viewUrl(u"Tesk.Settings", u"SettingsBody"), nav.get(), QVariant()), QString());
        QStringList shown;
        ASSERT_TRUE(tesk::testing::pumpUntil([&] {
            shown = tesk::testing::shownTexts(body.view.get());
            return shown.contains(c.title);
        })) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(c.subtitle)) << shown.join(" | ").toStdString();
        EXPECT_EQ(tesk::testing::textsOfAnotherLanguage(shown, language), QStringList()) << shown.join(" | ").toStdString();
    }
    cloud = SettingsCloudAccount();
    AppStrings::setCurrentLocale(QStringLiteral("es"));
}
