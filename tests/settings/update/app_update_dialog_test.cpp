/*
 * Works the update dialogs through their controllers, with key presses in and texts, focus and
 * closing out, and no window. A test gives the service a running version and a record, builds a
 * controller on the service and the installer, and then follows both as keys are pressed.
 * Comparing the running version with the record decides whether the update can be postponed, and
 * whether a handler answers "tesk/installer" decides whether a required one offers a download. The
 * channel registry, the locale and the exit handler are shared by the process, so what a test sets
 * there is put back.
 */
#include "platform/i18n/app_strings.h"
#include "settings/update/apk_installer.h"
#include "settings/update/app_update_dialog.h"
#include "settings/update/app_update_service.h"
#include "settings/update/update_check_dialog.h"

#include "platform/channels/platform_channels.h"
#include "shell/ui/application_exit.h"

#include "support/loopback_server.h"
#include "support/wait.h"

#include <QCryptographicHash>
#include <QScopeGuard>

#include <gtest/gtest.h>

namespace tesk {
namespace {


// The result tells whether the controller took the key. The default is a fresh press; pass true
// for the repeats of a held key.
bool press(KeyController &controller, int key, bool repeat = false)
{
    return controller.keyPressed(key, repeat);
}

// The fields are filled by position, so their order in AppUpdateInfo matters here. The digest has
// the length of a SHA-256 in hex but belongs to no package; a test that really downloads replaces
// both it and the address.
AppUpdateInfo record(int latest, int minimum, bool forced, QString notes = {})
{
    return AppUpdateInfo{latest, QStringLiteral("2.0.0"), minimum, forced, QStringLiteral("https://127.0.0.1:9/p.apk"),
                         std::move(notes), QString(64, QLatin1Char('a'))};
}

// A platform whose installer opens on any package.
class OpeningInstaller final : public ChannelHandler {
public:
    // Says yes to the permission and to the install, and false to anything else, so a download can
    // run through to the hand-over.
    ChannelReply handle(const QString &method, const QVariantList &) override
    {
        return ChannelReply::success(method == QLatin1String("canInstall") || method == QLatin1String("install"));
    }
};

// Controllers are built inside the test bodies with pointers to these two members, and so are gone
// before them. The expected texts are Spanish, and TearDown puts English back for tests that
// follow.
class AppUpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override { AppStrings::setCurrentLocale(QStringLiteral("es")); }
    void TearDown() override { AppStrings::setCurrentLocale(QStringLiteral("en")); }

    AppUpdateService service{nullptr};
    ApkInstaller installer{nullptr};
};

TEST_F(AppUpdateDialogTest, ARequiredUpdateCannotBePostponed)
{
    // A platform with an installer.
    OpeningInstaller platform;
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), &platform);
    // The registry holds the address of a local object. Declared after it, this guard runs first
    // and withdraws the address before the object is destroyed.
    const auto unregister = qScopeGuard([] { PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr); });
    service.setRunningVersion(10, QStringLiteral("1.0"));
    // Version 10 is below the minimum of 12, which makes the update required although the forced
    // flag is false.
    service.setInfo(record(15, 12, false));
    AppUpdateDialogController dialog(&service, &installer, false);
    EXPECT_EQ(dialog.title(), QStringLiteral("Actualización requerida"));
    EXPECT_EQ(dialog.versionLine(), QStringLiteral("TESKPlayer 2.0.0"));
    EXPECT_EQ(dialog.requiredText(), QStringLiteral("Esta versión ya no es compatible.\nDescarga la nueva para continuar."));
    // A single button, with no way to put the update off.
    EXPECT_EQ(dialog.buttonLabels(), QStringList{QStringLiteral("Descargar e instalar")});
    EXPECT_EQ(dialog.hint(), QStringLiteral("OK — descargar"));
    // False means the key was not taken. Together with the tap outside, this covers the ways to
    // leave without choosing the button.
    EXPECT_FALSE(press(dialog, Qt::Key_Escape));
    EXPECT_FALSE(press(dialog, Qt::Key_Back));
    dialog.barrierTapped();
    EXPECT_FALSE(dialog.isClosed());
    EXPECT_FALSE(service.isDismissed());
}

TEST_F(AppUpdateDialogTest, ARequiredUpdateWithNoInstallerSaysSoAndLetsTheUserGoOnOrQuit)
{
    // Nothing answers "tesk/installer", as in the running program on this platform.
    ASSERT_FALSE(PlatformChannels::instance().hasHandler(QStringLiteral("tesk/installer")));
    int quits = 0;
    // Quitting is counted instead of ending the test process. The guard below removes the handler
    // because it refers to a local counter.
    ApplicationExit::setHandlerForTesting([&quits] { ++quits; });
    const auto restore = qScopeGuard([] { ApplicationExit::setHandlerForTesting({}); });
    service.setRunningVersion(10, QStringLiteral("1.0"));
    struct Case {
        const char *what;
        QString page;
        QString notice;
    };
    // The page address is the one difference between the cases; without it the notice names the
    // page in words.
    const QList<Case> cases = {
            {"with a page", QStringLiteral("https://example.com/tesk"),
             QStringLiteral("Instala la nueva versión desde https://example.com/tesk")},
            {"without a page", QString(), QStringLiteral("Instala la nueva versión desde la página de TESK Player.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AppUpdateInfo info = record(15, 12, false);
        info.pageUrl = c.page;
        service.setInfo(info);
        AppUpdateDialogController dialog(&service, &installer, false);
        EXPECT_EQ(dialog.title(), QStringLiteral("Actualización requerida"));
        EXPECT_EQ(dialog.requiredText(), QStringLiteral("Esta versión ya no es compatible y no puede actualizarse desde aquí."));
        EXPECT_EQ(dialog.notice(), c.notice);
        // With no installer a required update could never be completed, so the dialog offers a way
        // on and a way out instead of a download.
        EXPECT_EQ(dialog.buttonLabels(), (QStringList{QStringLiteral("Continuar"), QStringLiteral("Salir")}));
        EXPECT_EQ(dialog.focusIndex(), 0);
        EXPECT_EQ(dialog.hint(), QStringLiteral("OK — elegir   ←→ cambiar   Back — continuar"));
        // No download is offered that could only end in the permission notice.
        EXPECT_EQ(installer.state(), InstallerState::idle);
        // Moves to "Salir" and back, so Return acts on index 0. The counter staying at zero shows
        // that the focus decides which button is run.
        EXPECT_TRUE(press(dialog, Qt::Key_Right));
        EXPECT_EQ(dialog.focusIndex(), 1);
        EXPECT_TRUE(press(dialog, Qt::Key_Left));
        EXPECT_TRUE(press(dialog, Qt::Key_Return));
        EXPECT_TRUE(dialog.isClosed()) << "Continuar";
        EXPECT_EQ(quits, 0);
        EXPECT_EQ(installer.state(), InstallerState::idle);
    }
    // Back goes on too; "Salir" asks the program to end.
    AppUpdateDialogController back(&service, &installer, false);
    // Escape is taken here, while the same required update with an installer refuses it.
    EXPECT_TRUE(press(back, Qt::Key_Escape));
    EXPECT_TRUE(back.isClosed());
    AppUpdateDialogController quit(&service, &installer, false);
    // Index 1 is "Salir", run directly without moving the focus.
    quit.activate(1);
    EXPECT_TRUE(quit.isClosed());
    EXPECT_EQ(quits, 1);
    // Going on or quitting does not count as postponing, so the service does not treat the
    // required update as dismissed.
    EXPECT_FALSE(service.isDismissed());
}

TEST_F(AppUpdateDialogTest, AnOptionalUpdateOffersLaterAndFollowsTheInstaller)
{
    // Version 12 equals the minimum, and equal is enough: the update is optional. Compare the
    // tests above, where 10 against 12 is required.
    service.setRunningVersion(12, QStringLiteral("1.0"));
    service.setInfo(record(15, 12, false, QStringLiteral("Notas")));
    AppUpdateDialogController dialog(&service, &installer, false);
    EXPECT_EQ(dialog.title(), QStringLiteral("Nueva versión disponible"));
    EXPECT_TRUE(dialog.requiredText().isEmpty());
    EXPECT_EQ(dialog.notes(), QStringLiteral("Notas"));
    EXPECT_EQ(dialog.buttonLabels(), (QStringList{QStringLiteral("Más tarde"), QStringLiteral("Descargar e instalar")}));
    EXPECT_EQ(dialog.outlinedIndex(), 0);
    EXPECT_EQ(dialog.focusIndex(), 1) << "the primary button takes the focus";
    EXPECT_EQ(dialog.hint(), QStringLiteral("OK — descargar   ←→ cambiar   Back — más tarde"));
    // Key-down only.
    EXPECT_FALSE(press(dialog, Qt::Key_Left, true));
    // The same key as a fresh press moves the focus, where its repeat was ignored.
    EXPECT_TRUE(press(dialog, Qt::Key_Left));
    EXPECT_EQ(dialog.focusIndex(), 0);
    EXPECT_TRUE(press(dialog, Qt::Key_Right));
    EXPECT_EQ(dialog.focusIndex(), 1);
    // The buttons stand in a row, so Up is left for others to handle.
    EXPECT_FALSE(press(dialog, Qt::Key_Up));

    // Nothing answers the installer's channel: the permission notice and its button.
    EXPECT_TRUE(press(dialog, Qt::Key_Return));
    // Return only starts the installer's task; the state changes while events are processed, hence
    // the wait.
    ASSERT_TRUE(testing::pumpUntil([this] { return installer.state() == InstallerState::noPermission; }));
    EXPECT_EQ(dialog.notice(),
              QStringLiteral("Para instalar la actualización, activa \"Permitir instalar aplicaciones\" para TESK Player."));
    EXPECT_EQ(dialog.buttonLabels(), QStringList{QStringLiteral("Abrir ajustes de permiso")});
    // The two buttons have become one, so the focus has to move from 1 to 0 to stay on an existing
    // button.
    EXPECT_EQ(dialog.focusIndex(), 0);
    EXPECT_TRUE(press(dialog, Qt::Key_Return));
    // With nobody to open the settings, the installer goes back to idle and the dialog shows its
    // two first buttons again.
    ASSERT_TRUE(testing::pumpUntil([this] { return installer.state() == InstallerState::idle; }));
    EXPECT_EQ(dialog.buttonLabels().size(), 2);

    // Back postpones: the dialog closes and the banner takes over.
    EXPECT_TRUE(press(dialog, Qt::Key_Escape));
    EXPECT_TRUE(dialog.isClosed());
    // Postponing sets both answers of the service: the dialog is no longer due and the banner is.
    EXPECT_TRUE(service.shouldShowBanner());
    EXPECT_FALSE(service.shouldShowDialog());
}

TEST_F(AppUpdateDialogTest, ProgressTextsFollowTheDownloadAndTheHandOver)
{
    OpeningInstaller platform;
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), &platform);
    // 2097152 bytes sent in pieces of 262144 make eight steps of 12.5 percent, enough for lines
    // between the first and the last.
    const QByteArray package(2 * 1048576, 'p');
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/p.apk"),
              testing::Reply::withBody(package, "application/octet-stream").throttled(262144, std::chrono::milliseconds(2)));
    AppUpdateInfo info = record(15, 12, false);
    info.packageUrl = server.url(QStringLiteral("/p.apk")).toString();
    // The digest must be that of the served bytes, or the installer would stop in an error and
    // never reach the hand-over.
    info.packageSha256 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    service.setRunningVersion(12, QStringLiteral("1.0"));
    service.setInfo(info);
    AppUpdateDialogController dialog(&service, &installer, false);
    QStringList lines;
    // A notification may leave the text as it was, so a line is kept only when it differs from the
    // one before.
    QObject::connect(&dialog, &AppUpdateDialogController::changed, [&dialog, &lines] {
        if (dialog.showsProgress() && (lines.isEmpty() || lines.last() != dialog.progressLine()))
            lines << dialog.progressLine();
    });
    EXPECT_TRUE(press(dialog, Qt::Key_Return));
    ASSERT_TRUE(testing::pumpUntil([this] { return installer.state() == InstallerState::installing; }));
    // The hand-over has been answered by now, and the registry must not keep the address of the
    // local handler.
    PlatformChannels::instance().registerChannel(QStringLiteral("tesk/installer"), nullptr);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("Descargando 0%"));
    // The bound leaves out the last line, which belongs to the hand-over and is checked on its own
    // below.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("Descargando ")) && lines[i].endsWith(u'%')) << lines[i].toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Abriendo el instalador…"));
    EXPECT_EQ(dialog.progressHint(), QStringLiteral("Confirma la instalación en la pantalla siguiente"));
    // During the hand-over there is nothing to choose, so Return finds no button and is not taken.
    EXPECT_TRUE(dialog.buttonLabels().isEmpty());
    EXPECT_TRUE(dialog.hint().isEmpty());
    EXPECT_FALSE(press(dialog, Qt::Key_Return));
    // Back still postpones an optional update; the hand-over already happened.
    EXPECT_TRUE(press(dialog, Qt::Key_Escape));
    EXPECT_TRUE(service.isDismissed());
}

TEST_F(AppUpdateDialogTest, TheCheckDialogReportsTheRunningVersion)
{
    service.setRunningVersion(275, QStringLiteral("1.9.223"));
    // The dialog counts as checking from the moment it is built, before check() is called.
    UpdateCheckDialogController dialog(&service);
    EXPECT_TRUE(dialog.checking());
    EXPECT_EQ(dialog.headline(), QStringLiteral("Buscando actualizaciones…"));
    EXPECT_EQ(dialog.versionLine(), QStringLiteral("Versión: 1.9.223 (275)"));
    EXPECT_FALSE(press(dialog, Qt::Key_Return)) << "OK waits for the check";
    testing::waitFor(dialog.check());
    EXPECT_FALSE(dialog.checking());
    // No record has been set on the service, and the check then ends as up to date.
    EXPECT_EQ(dialog.headline(), QStringLiteral("Estás en la última versión"));
    EXPECT_EQ(dialog.versionLine(), QStringLiteral("Versión: 1.9.223 (275)"));
    EXPECT_EQ(dialog.hint(), QStringLiteral("OK / ← cerrar"));
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        EXPECT_FALSE(press(dialog, key));
    // A key still held from opening the dialog must not close it; that takes a fresh press.
    EXPECT_FALSE(press(dialog, Qt::Key_Return, true));
    EXPECT_TRUE(press(dialog, Qt::Key_Return));
    EXPECT_TRUE(dialog.isClosed());
    // Tells the caller that closing was all the user did, with no update to go on to.
    EXPECT_FALSE(dialog.offersUpdate());

    // 300 is above the running 275, and the minimum of 12 is met, so this is a plain newer
    // version.
    service.setInfo(record(300, 12, false, QStringLiteral("Novedades")));
    UpdateCheckDialogController newer(&service);
    testing::waitFor(newer.check());
    EXPECT_EQ(newer.headline(), QStringLiteral("Nueva versión disponible"));
    EXPECT_EQ(newer.versionLine(), QStringLiteral("TESK Player 2.0.0"));
    EXPECT_EQ(newer.notes(), QStringLiteral("Novedades"));
    EXPECT_EQ(newer.hint(), QStringLiteral("OK — descargar   ·   ← cerrar"));
    EXPECT_TRUE(press(newer, Qt::Key_Return));
    // The same key that merely closed the dialog before now reports that the user wants the
    // update.
    EXPECT_TRUE(newer.offersUpdate());
}

} // namespace
} // namespace tesk
