/*
 * Drives RefreshBodyPanel with keys and a manual clock and checks which card it shows from the
 * menu preview through checking, the answer, refreshing, and done or error. The fixture ties the
 * panel to a navigation controller and a scripted loader: entering the body starts a check, and
 * going back to the menu resets the panel. The loader's coroutines sleep on the shared Clock, so a
 * check or reload stays pending until a test advances time. A test therefore sets the loader's
 * answer or outcome before the advance that wakes the coroutine. Two tests skip this flow and call
 * the panel's static text functions directly.
 */
#include "platform/i18n/app_strings.h"
#include "shell/navigation/tv_nav_controller.h"
#include "platform/async/clock.h"
#include "shell/refresh_body_panel.h"
#include "support/qt_printing.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesk {
namespace {

// A loader whose check answer and reload outcome the test sets; the check waits for a
// virtual second so that the "checking" card can be seen.
class ScriptedLoader : public ShellPlaylistLoader {
public:
    using ShellPlaylistLoader::ShellPlaylistLoader;
    State state() const override { return current; }
    std::optional<QString> message() const override { return text; }
    bool noPlaylistConfigured() const override { return false; }
    bool changeDetected() const override { return flag; }
    void clearPlaylistChangeFlag() override { flag = false; }
    QCoro::Task<ShellUpdateCheck> checkActivePlaylistForUpdates() override
    {
        // The answer is copied after the sleep, so what counts is its value when the second is
        // over, not when the check began.
        co_await Clock::instance().sleepMs(1000);
        co_return ShellUpdateCheck(answer);
    }
    QCoro::Task<> refreshPlaylist() override
    {
        // Counted before the sleep, so a reload that ends in a throw counts too.
        ++refreshes;
        co_await Clock::instance().sleepMs(500);
        // The throw leaves the state and text untouched and skips changed(), so the panel can
        // learn of this failure only from the awaited task. An error outcome arrives the other
        // way, as a state and a message.
        if (throwOnRefresh)
            throw std::runtime_error("Error de red");
        current = outcome;
        text = outcomeMessage;
        // Sent after both fields are set, so a listener never reads the new state with the old
        // text.
        emit changed();
    }
    State current = State::success;
    State outcome = State::success;
    std::optional<QString> text, outcomeMessage;
    ShellUpdateCheck answer;
    // Starts raised, so a test can tell whether the panel cleared it.
    bool flag = true;
    bool throwOnRefresh = false;
    int refreshes = 0;
};

// search, home, refresh, settings
const QList<ContentType> kPlaceholderKinds{ContentType::search, ContentType::home, ContentType::refresh, ContentType::settings};

class RefreshBodyPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The locale is shared by the whole process: it is saved here and put back in TearDown,
        // and the Spanish texts expected below depend on it.
        previousLocale = AppStrings::currentLocale();
        AppStrings::setCurrentLocale(QStringLiteral("es"));
        nav.configureMenu({1}, std::nullopt, 2, 0, 3);
        panel.setNav(&nav);
        panel.setLoader(&loader);
    }
    void enter()
    {
        nav.moveMenuDown(); // refresh slot
        nav.enterContent();
        // A failed ASSERT leaves only this helper; the calling test would carry on.
        ASSERT_EQ(nav.layer(), TvNavLayer::body);
    }
    void TearDown() override { AppStrings::setCurrentLocale(previousLocale); }
    bool key(int k) { return panel.keyPressed(k, false); }

    QString previousLocale;
    // Members are built in this order and destroyed in reverse: the manual clock is in place
    // before the panel and loader exist, and the panel goes before the controller and loader it
    // was given.
    ScopedManualClock clock;
    // QList::value gives a default-constructed kind for an index outside the list instead of
    // asserting.
    TvNavController nav{1, 4, [](int i) { return kPlaceholderKinds.value(i); }};
    ScriptedLoader loader{nullptr};
    RefreshBodyPanel panel;
};

TEST_F(RefreshBodyPanelTest, PreviewCardThenCheckingThenUpToDateWithSalirFocused)
{
    // Highlighting the slot shows the preview card; no check starts until the content is entered.
    nav.moveMenuDown();
    EXPECT_EQ(panel.title(), QStringLiteral("Actualizar lista"));
    EXPECT_EQ(panel.message(), QStringLiteral("Comprueba si la lista tiene cambios"));
    EXPECT_TRUE(panel.buttons().isEmpty());

    loader.answer.status = ShellUpdateCheck::Status::upToDate;
    // Built from the manual clock's own local date, so the text can say "hoy" in whatever time
    // zone the test runs. The seconds are 28,800 + 300, which is 08:05.
    loader.answer.lastUpdated = clock->now().toLocalTime().date().startOfDay().addSecs(8 * 3600 + 5 * 60);
    nav.enterContent();
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::checking);
    EXPECT_EQ(panel.title(), QStringLiteral("Comprobando la lista…"));
    EXPECT_EQ(panel.indicator(), QStringLiteral("spinner"));
    EXPECT_TRUE(panel.buttons().isEmpty());
    // The key counts as handled although it does nothing while the check is pending.
    EXPECT_TRUE(key(Qt::Key_Up));
    EXPECT_EQ(nav.layer(), TvNavLayer::body) << "Up waits for the answer";

    clock->advance(1000);
    EXPECT_EQ(panel.title(), QStringLiteral("La lista está al día"));
    EXPECT_EQ(panel.message(),
              QStringLiteral("No hay cambios — actualización no necesaria.\nÚltima actualización: hoy 08:05"));
    EXPECT_EQ(panel.buttons().size(), 2);
    // Focus rests on "Salir", the second button, so a plain Return leaves without a reload.
    EXPECT_EQ(panel.focusedButton(), 1);
    EXPECT_FALSE(loader.flag) << "an unchanged list clears the change notice";
    key(Qt::Key_Return); // "Salir"
    EXPECT_EQ(nav.layer(), TvNavLayer::menu);
    EXPECT_EQ(loader.refreshes, 0);
}

TEST_F(RefreshBodyPanelTest, ChangeDetailsAndDates)
{
    ShellUpdateCheck grown;
    grown.status = ShellUpdateCheck::Status::updateAvailable;
    // 11,536 - 10,000 = 1,536 bytes, or 1.5 KB, which is shown rounded as +2 KB.
    grown.previousBytes = 10'000;
    grown.remoteBytes = 11'536;
    EXPECT_EQ(RefreshBodyPanel::changeDetailLine(grown), QStringLiteral("Nuevos datos disponibles (+2 KB)."));
    // The negative size only serves to make the difference exactly -3,145,728 bytes, which is 3 x
    // 1,048,576. Megabytes keep one decimal, and the sign is U+2212, not a hyphen.
    grown.remoteBytes = 10'000 - 3'145'728;
    grown.previousBytes = 10'000;
    EXPECT_EQ(RefreshBodyPanel::changeDetailLine(grown), QStringLiteral("Nuevos datos disponibles (\u22123.0 MB)."));
    // The byte sizes are still set here, so title deltas win over the size difference. The first
    // text is what was added, the second what was removed.
    grown.deltas = ShellUpdateCheck::Deltas{QStringLiteral("3 canales · 1 películas"), QStringLiteral("2 series")};
    EXPECT_EQ(RefreshBodyPanel::changeDetailLine(grown),
              QStringLiteral("La lista trae novedades: 3 canales · 1 películas.\nEl proveedor retiró: 2 series."));
    // Deltas that are present but empty mean no title changed; that differs from having no deltas,
    // where the sizes decide.
    grown.deltas = ShellUpdateCheck::Deltas{};
    EXPECT_EQ(RefreshBodyPanel::changeDetailLine(grown),
              QStringLiteral("Mismos títulos que ya tienes: solo cambiaron enlaces o datos internos."));
    // With neither deltas nor sizes only the general sentence is left.
    EXPECT_EQ(RefreshBodyPanel::changeDetailLine(ShellUpdateCheck{ShellUpdateCheck::Status::updateAvailable}),
              QStringLiteral("Se detectaron cambios (fecha o tamaño)."));

    const QDateTime evening(QDate(2026, 3, 7), QTime(21, 40), Qt::LocalTime);
    EXPECT_EQ(RefreshBodyPanel::formatDate(evening), QStringLiteral("07/03/2026 21:40"));
    // 1,023 is the last value below 1,024 and still shown in bytes.
    EXPECT_EQ(RefreshBodyPanel::formatBytes(1023), QStringLiteral("1023 B"));
}

TEST_F(RefreshBodyPanelTest, FriendlyErrorTexts)
{
    struct Case {
        std::optional<QString> message;
        QString text;
    };
    const QString network = QStringLiteral("No se pudo descargar la lista. Revisa tu conexión a internet o la URL de la lista.");
    const QString auth = QStringLiteral("Acceso no autorizado: credenciales inválidas o cuenta expirada.");
    // Known errors are matched in Spanish and English, an unrecognised text passes through
    // unchanged, and a blank or absent one gets the general sentence.
    const Case cases[] = {
        {QStringLiteral("Error de red"), network},
        {QStringLiteral("Credenciales expiradas"), auth},
        {QStringLiteral("Expired credentials"), auth},
        {QStringLiteral("HTTP 500"), QStringLiteral("HTTP 500")},
        {QStringLiteral("   "), QStringLiteral("No se pudo leer la lista.")},
        {std::nullopt, QStringLiteral("No se pudo leer la lista.")},
        {QStringLiteral("Invalid M3U header"), QStringLiteral("La lista no es un M3U válido o está dañada.")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RefreshBodyPanel::friendlyError(c.message), c.text) << c.message.value_or("none").toStdString();
}

TEST_F(RefreshBodyPanelTest, ReloadFromAChangedListEndsDoneAndAFailureOffersRetry)
{
    loader.answer.status = ShellUpdateCheck::Status::updateAvailable;
    enter();
    clock->advance(1000);
    EXPECT_EQ(panel.title(), QStringLiteral("La lista cambió"));
    EXPECT_EQ(panel.buttons().value(0).toMap().value("label").toString(), QStringLiteral("Actualizar ahora"));
    key(Qt::Key_Left);
    EXPECT_EQ(panel.focusedButton(), 0);
    loader.outcome = ShellPlaylistLoader::State::error;
    loader.outcomeMessage = QStringLiteral("Credenciales expiradas");
    key(Qt::Key_Return);
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::refreshing);
    EXPECT_TRUE(panel.buttons().isEmpty());
    clock->advance(500);
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::error);
    EXPECT_EQ(panel.title(), QStringLiteral("No se pudo actualizar la lista"));
    EXPECT_EQ(panel.message(), QStringLiteral("Acceso no autorizado: credenciales inválidas o cuenta expirada."));
    EXPECT_EQ(panel.buttons().value(0).toMap().value("label").toString(), QStringLiteral("Reintentar"));
    // Focus is already on "Reintentar", so the next Return retries without an arrow key.
    EXPECT_EQ(panel.focusedButton(), 0);

    // The failed reload left the loader in the error state, which would otherwise still stand
    // while the retry sleeps.
    loader.current = ShellPlaylistLoader::State::success;
    loader.outcome = ShellPlaylistLoader::State::success;
    loader.flag = true;
    key(Qt::Key_Return); // Reintentar
    clock->advance(500);
    // Polls while processing events, for up to two real seconds, since the step to done need not
    // be finished when advance returns.
    EXPECT_TRUE(QTest::qWaitFor([this] { return panel.phase() == RefreshBodyPanel::Phase::done; }, 2000));
    EXPECT_EQ(panel.title(), QStringLiteral("Lista actualizada"));
    EXPECT_FALSE(loader.flag);
    EXPECT_EQ(panel.buttons().size(), 1);
    EXPECT_EQ(panel.focusedButton(), 0);
}

TEST_F(RefreshBodyPanelTest, AThrownReloadEndsInTheErrorCardWithRetryFocused)
{
    // A check without a clear answer still offers the reload, which this test then makes throw.
    loader.answer.status = ShellUpdateCheck::Status::unknown;
    enter();
    clock->advance(1000);
    EXPECT_EQ(panel.title(), QStringLiteral("No se pudo comprobar"));
    key(Qt::Key_Left);
    loader.throwOnRefresh = true;
    key(Qt::Key_Return);
    clock->advance(500);
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::error);
    EXPECT_EQ(panel.message(),
              QStringLiteral("No se pudo descargar la lista. Revisa tu conexión a internet o la URL de la lista."));
    EXPECT_EQ(panel.buttons().value(panel.focusedButton()).toMap().value("label").toString(),
              QStringLiteral("Reintentar"));
}

TEST_F(RefreshBodyPanelTest, LeavingResetsAndDropsALateAnswer)
{
    loader.answer.status = ShellUpdateCheck::Status::upToDate;
    enter();
    // Leaves while the check is asleep; the loader's coroutine still wakes at 1,000 ms and
    // delivers its answer.
    nav.exitToMenu();
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::idle);
    clock->advance(1000);
    EXPECT_EQ(panel.phase(), RefreshBodyPanel::Phase::idle) << "the late answer was dropped";
    // An accepted up-to-date answer would have cleared the flag, so its being raised also shows
    // the answer was ignored.
    EXPECT_TRUE(loader.flag);
    EXPECT_EQ(panel.title(), QStringLiteral("Actualizar lista"));
}

} // namespace
} // namespace tesk
