// The real tesk_player.exe, built with the test engine, run under Wine in a virtual
// display. Each check reads the engine's call log, the window's place, size and
// visibility as the program saw them, and the exit code.
#include "wine_session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace tesk::test {
namespace {

// Borrowed from main, which owns the session, sets this before the tests run and clears it after
// them. Only SetUp may meet it null.
WineSession *gWine = nullptr;

// A log for a failure message.
std::string dump(const QStringList &lines)
{
    return "\n  " + lines.join("\n  ").toStdString();
}

class WindowsRunner : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so wine() is not reached with a
    // null pointer or a prefix that was not made.
    void SetUp() override { ASSERT_TRUE(gWine && gWine->ready()) << "no Wine prefix"; }
    static WineSession &wine() { return *gWine; }

    static QString player() { return WineSession::windowsPath(TESK_WINDOWS_PLAYER); }

    // The captured parts of the first log line that matches `pattern` whole.
    static QStringList captured(const QStringList &log, const QString &pattern)
    {
        // The anchors bind to the ends of the pattern, so one with a top-level `|` needs a group
        // of its own. For `controller (\d+)x(\d+)`, the line "controller 1264x681" gives {"1264",
        // "681"}. A pattern without groups gives an empty list even when it matches, the same as
        // no match.
        const QRegularExpression expression("^" + pattern + "$");
        for (const QString &line : log)
            if (const QRegularExpressionMatch match = expression.match(line); match.hasMatch())
                return match.capturedTexts().mid(1);
        return {};
    }
};

TEST_F(WindowsRunner, StartsTheEngineInOrderAndShowsTheWindowOnlyAfterTheFirstFrame)
{
    // The script has to end in "close": runPlayer waits without a time limit, so a program left
    // open would hang the whole test run.
    const WindowsRun run = wine().runPlayer({}, {{"SCRIPT", "close"}});
    ASSERT_EQ(run.exitCode, 0) << dump(run.log);

    // The client area is smaller than the 1280x720 window by its frame, so its size is read from
    // the log and then required to be the same in the later lines.
    const QStringList controller = captured(run.log, R"(controller (\d+)x(\d+))");
    ASSERT_EQ(controller.size(), 2) << dump(run.log);
    const QString clientSize = controller.join('x');
    // The controller is made for the client area, which its view then covers.
    const QStringList expected = {
            "controller " + clientSize,
            "project assets=data\\assets icu=data\\icudtl.dat library=data\\app.so",
            "registrar TeskAppLinksPlugin",
            "plugin app-links registered with TeskAppLinksPlugin",
            "registrar TeskSecureStoragePlugin",
            "plugin secure-storage registered with TeskSecureStoragePlugin",
            "registrar TeskMpvLibrariesPlugin",
            "plugin mpv-libraries registered with TeskMpvLibrariesPlugin",
            "registrar TeskMpvVideoOutputPlugin",
            "plugin mpv-video-output registered with TeskMpvVideoOutputPlugin",
            "registrar TeskPasskeysPlugin",
            "plugin passkeys registered with TeskPasskeysPlugin",
            "registrar TeskUrlOpenerPlugin",
            "plugin url-opener registered with TeskUrlOpenerPlugin",
            "view focused; view 0,0," + clientSize + " covers-client=1",
            "next-frame callback set",
            "redraw forced",
            "frame 1 drawn; window=10,10,1280x720 visible=0 client=" + clientSize,
            "next-frame callback ran; window=10,10,1280x720 visible=1 client=" + clientSize,
    };
    // inOrder lets other lines stand between the expected ones, which is why the plug-ins get an
    // exact comparison below.
    EXPECT_TRUE(inOrder(run.log, expected)) << dump(run.log);
    // The registrars and plug-ins come one after the other, nothing else between them.
    const QStringList plugins = linesFrom(run.log, "registrar TeskAppLinksPlugin").mid(0, 12);
    // Entries 2 to 13 of `expected` are six plug-ins with two lines each. Another plug-in adds two
    // entries there and turns both 12s into 14s.
    EXPECT_EQ(plugins, expected.mid(2, 12));
}

TEST_F(WindowsRunner, ScalesOriginAndSizeByTheDpiTheEngineReportsForTheMonitor)
{
    struct Case {
        const char *dpi;
        const char *window;
    };
    // Sizes scale by dpi / 96. At 144 that is 1.5: 10 becomes 15 and 1280x720 becomes 1920x1080.
    // At 120 it is 1.25: the size becomes 1600x900 and the origin 12.5, where the expected 12
    // rules out rounding up.
    for (const Case &c : {Case{"144", "window=15,15,1920x1080"}, Case{"96", "window=10,10,1280x720"},
                          Case{"120", "window=12,12,1600x900"}}) {
        const WindowsRun run = wine().runPlayer({}, {{"DPI", c.dpi}, {"SCRIPT", "close"}});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.log.contains(QString("dpi asked ") + c.dpi)) << dump(run.log);
        // The pattern demands visible=1, so a window still hidden after the callback gives an
        // empty list and fails the comparison.
        const QStringList shown = captured(run.log, R"(next-frame callback ran; (window=\S+) visible=1 .*)");
        EXPECT_EQ(shown, QStringList{c.window}) << c.dpi << dump(run.log);
    }
}

TEST_F(WindowsRunner, TakesTheSystemDpiOfTheMonitorWhenTheEngineReportsIt)
{
    ASSERT_EQ(wine().runProbe({"set-logpixels", "144"}).exitCode, 0);
    // No "DPI" setting here, unlike in the test before: the 144 has to come from the system value
    // just set.
    const WindowsRun run = wine().runPlayer({}, {{"SCRIPT", "close"}});
    // Put back before anything is checked, because the prefix is shared: at 144, the tests that
    // expect 1280x720 at 10,10 would see 1920x1080 at 15,15.
    ASSERT_EQ(wine().runProbe({"set-logpixels", "absent"}).exitCode, 0);

    EXPECT_TRUE(run.log.contains("dpi asked 144")) << dump(run.log);
    EXPECT_EQ(captured(run.log, R"(next-frame callback ran; (window=\S+) visible=1 .*)"),
              QStringList{"window=15,15,1920x1080"});
}

TEST_F(WindowsRunner, HandsTheCommandLineToTheEngineAsUtf8InItsPlaces)
{
    struct Case {
        QStringList arguments;
        QString logged;
    };
    // The log shows the arguments as a quoted list with quotes and backslashes escaped, so the
    // single backslash in "back\\slash" appears doubled in the raw string. The empty argument must
    // keep its place as "" and not vanish.
    for (const Case &c : {Case{{"a b", "ñandú", ""}, R"(arguments ["a b","ñandú",""])"},
                          Case{{}, "arguments []"},
                          Case{{R"(say "hi")", "back\\slash"}, R"(arguments ["say \"hi\"","back\\slash"])"}}) {
        const WindowsRun run = wine().runPlayer(c.arguments, {{"SCRIPT", "close"}});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.log.contains(c.logged)) << c.logged.toStdString() << dump(run.log);
    }
}

// A lone surrogate has no UTF-8 form, so it cannot travel through runPlayer's argument list and
// the helper starts the player instead. The whole argument turns into an empty string, not just
// its bad character, and "after" stays third.
TEST_F(WindowsRunner, AnArgumentThatIsNotValidUtf16StaysInItsPlaceAsAnEmptyString)
{
    // Started through CreateProcessW with "before", "x<lone high surrogate>y", "after".
    const WindowsRun run = wine().runProbe({"run-lone-surrogate", player()}, {{"SCRIPT", "close"}});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList logged = captured(run.log, R"((arguments .*))");
    EXPECT_EQ(logged, QStringList{R"(arguments ["before","","after"])"}) << dump(run.log);
}

TEST_F(WindowsRunner, TitleBarFollowsTheAppsThemeSettingAndAColourChangeAppliesItAgain)
{
    struct Case {
        const char *appsUseLightTheme;
        QStringList recorded;
    };
    // A value that is not a number counts as absent.
    for (const Case &c : {Case{"absent", {}}, Case{"text", {}}, Case{"0", {"title bar dark", "title bar dark"}},
                          Case{"1", {"title bar light", "title bar light"}}}) {
        ASSERT_EQ(wine().runProbe({"set-theme", c.appsUseLightTheme}).exitCode, 0);
        const WindowsRun run = wine().runPlayer({}, {{"SCRIPT", "colorization,close"}});
        EXPECT_EQ(run.exitCode, 0);
        // Compares every title bar line of the run, so the empty lists for "absent" and "text"
        // demand that none was logged.
        EXPECT_EQ(run.log.filter("title bar "), c.recorded) << c.appsUseLightTheme << dump(run.log);
        // Once at creation, once more after the colour change.
        if (!c.recorded.isEmpty()) {
            // The two title bar lines are equal, so their count alone would not show when they
            // came. inOrder moves past each match, and so the second one has to follow the colour
            // change.
            EXPECT_TRUE(inOrder(run.log, {c.recorded[0], "step colorization",
                                          "engine saw WM_DWMCOLORIZATIONCOLORCHANGED", c.recorded[1]}))
                    << dump(run.log);
        }
    }
    ASSERT_EQ(wine().runProbe({"set-theme", "absent"}).exitCode, 0);
}

TEST_F(WindowsRunner, KeepsTheViewOverTheClientAreaFollowsDpiChangesAndReloadsFonts)
{
    // The five reports follow, in turn, the posted WM_SIZE, the resize, the DPI change, the focus
    // taken by the window, and the activation. resize takes a width and a height, but dpi-changed
    // takes the edges left, top, right and bottom: 900 - 100 by 720 - 120 is the 800x600 expected
    // below.
    const WindowsRun run = wine().runPlayer(
            {}, {{"SCRIPT", "shrink-view,post-size,report,resize:1000:700,report,"
                            "dpi-changed:100:120:900:720,report,font-change,focus-window,report,activate,report,close"}});
    ASSERT_EQ(run.exitCode, 0);
    const QStringList reports = run.log.filter(QRegularExpression("^report "));
    // Fatal, because the checks below index reports 0 to 4.
    ASSERT_EQ(reports.size(), 5) << dump(run.log);

    // A posted WM_SIZE puts the squeezed view back over the client area.
    EXPECT_TRUE(inOrder(run.log, {"step shrink-view", "view 0,0,10x10 covers-client=0", "step post-size",
                                  "engine saw WM_SIZE"}))
            << dump(run.log);
    EXPECT_TRUE(reports[0].contains("covers-client=1")) << reports[0].toStdString();
    // A resize by the system does the same.
    EXPECT_TRUE(reports[1].contains(QRegularExpression(" window=10,10,1000x700 .* covers-client=1 ")))
            << reports[1].toStdString();
    // WM_DPICHANGED moves the window to the suggested rectangle.
    EXPECT_TRUE(reports[2].contains(QRegularExpression(" window=100,120,800x600 .* covers-client=1 ")))
            << reports[2].toStdString();
    EXPECT_TRUE(inOrder(run.log, {"step font-change", "engine saw WM_FONTCHANGE", "fonts reloaded"}));
    // Activation gives the focus back to the view.
    EXPECT_TRUE(reports[3].endsWith("view-focused=0")) << reports[3].toStdString();
    // The 0 in the report before is needed for this 1 to mean anything: it shows that the view had
    // lost the focus and that the activation returned it.
    EXPECT_TRUE(reports[4].endsWith("view-focused=1")) << reports[4].toStdString();
}

TEST_F(WindowsRunner, AMessageTheEngineHandlesNeverReachesTheWindow)
{
    // With the setting absent no title bar line is logged at all, and the count of one at the end
    // could not be met.
    ASSERT_EQ(wine().runProbe({"set-theme", "0"}).exitCode, 0);
    const WindowsRun run =
            wine().runPlayer({}, {{"CLAIM", "WM_SIZE,WM_FONTCHANGE,WM_DWMCOLORIZATIONCOLORCHANGED"},
                                  {"SCRIPT", "shrink-view,post-size,report,font-change,colorization,close"}});
    ASSERT_EQ(wine().runProbe({"set-theme", "absent"}).exitCode, 0);
    ASSERT_EQ(run.exitCode, 0);

    // The log is cut here so that a WM_SIZE claimed while the window was being made cannot count
    // for the posted one. If the step is missing the list is empty, and the checks on it fail.
    const QStringList afterFirstFrame = linesFrom(run.log, "step shrink-view");
    EXPECT_TRUE(inOrder(afterFirstFrame, {"engine claimed WM_SIZE", "engine claimed WM_FONTCHANGE",
                                          "engine claimed WM_DWMCOLORIZATIONCOLORCHANGED"}))
            << dump(run.log);
    // The view was not put back, no fonts were reloaded, the theme was applied only at creation.
    EXPECT_TRUE(afterFirstFrame.filter("report ").value(0).contains("view=0,0,10x10 covers-client=0"))
            << dump(run.log);
    EXPECT_FALSE(run.log.contains("fonts reloaded"));
    // The same setting and colour change give two such lines when the engine does not claim the
    // message.
    EXPECT_EQ(run.log.filter("title bar dark").size(), 1);
}

TEST_F(WindowsRunner, ClosingReleasesTheEngineBeforeTheQuitAndUnregistersTheClass)
{
    const WindowsRun run = wine().runPlayer({}, {{"SCRIPT", "close"}});
    EXPECT_EQ(run.exitCode, 0);
    // "quit pending=0" at the release shows that the engine goes while no quit message is waiting
    // yet. The last line is logged after that, with both window and class gone.
    EXPECT_TRUE(inOrder(run.log, {"message loop running", "step close", "engine saw WM_CLOSE",
                                  "engine saw WM_DESTROY", "controller released; quit pending=0",
                                  "exit window alive=0 class registered=0"}))
            << dump(run.log);
}

TEST_F(WindowsRunner, AnEngineOrViewThatCannotBeMadeEndsTheProgramWithOneAndNoMessageLoop)
{
    for (const char *failing : {"engine", "view"}) {
        // "close" is still in the script so that a program that wrongly carried on would end and
        // fail the checks, not hang.
        const WindowsRun run = wine().runPlayer({}, {{"FAIL", failing}, {"SCRIPT", "close"}});
        EXPECT_EQ(run.exitCode, 1) << failing;
        EXPECT_TRUE(inOrder(run.log, {QString("controller has no ") + failing,
                                      "controller released; quit pending=0",
                                      "exit window alive=0 class registered=0"}))
                << failing << dump(run.log);
        // A normal run logs both this line and the registrars, so their absence shows that the
        // start stopped early.
        EXPECT_FALSE(run.log.contains("message loop running")) << failing;
        EXPECT_TRUE(run.log.filter("registrar ").isEmpty()) << failing;
    }
}

TEST_F(WindowsRunner, ThePipeOfTheParentProcessReceivesTheEnginesOutput)
{
    const WindowsRun run = wine().runProbe({"run-piped", player()}, {{"SCRIPT", "close"}});
    EXPECT_EQ(run.exitCode, 0);
    // The helper's own output is read here, and its prefix marks text that came to it through the
    // pipe. The count is 0 because the player's path is an argument of the helper.
    EXPECT_TRUE(run.output.contains("received through the pipe: tesk test engine: started with 0 arguments"))
            << run.output.toStdString();
}

TEST_F(WindowsRunner, OpensAConsoleOfItsOwnOnlyUnderADebuggerWithoutOne)
{
    // Under a debugger and without a console to attach to, it opens one and points the
    // program's and the engine's output streams at it.
    const WindowsRun debugged = wine().runProbe({"run-debugged", player()}, {{"SCRIPT", "close"}});
    EXPECT_EQ(debugged.exitCode, 0);
    // The streams must be redirected before the DPI is asked for, so before the window gets its
    // size.
    EXPECT_TRUE(inOrder(debugged.log, {"output streams resynced", "dpi asked 96", "next-frame callback set"}))
            << dump(debugged.log);

    // Started plainly (from the desktop, or here from a Linux parent) it opens none.
    const WindowsRun plain = wine().runPlayer({}, {{"SCRIPT", "close"}});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_FALSE(plain.log.contains("output streams resynced")) << dump(plain.log);
}

TEST_F(WindowsRunner, CarriesItsIconVersionBlockAndManifest)
{
    QProcess objdump;
    // Runs on the Linux side, hence the plain path and not player().
    objdump.start(TESK_MINGW_OBJDUMP, {"-p", TESK_WINDOWS_PLAYER});
    ASSERT_TRUE(objdump.waitForFinished(-1));
    const QString headers = QString::fromUtf8(objdump.readAllStandardOutput());
    // Windows gives a GUI program no console at its start, which the console test above depends
    // on.
    EXPECT_TRUE(headers.contains("(Windows GUI)"));
    // Resource types: group icon (0xe) with id 101, version (0x10) and manifest (0x18) with id 1.
    for (const char *typeAndId : {"0x00000e", "0x000010", "0x000018"}) {
        // 0x65 is 6 * 16 + 5 = 101.
        const QString id = QString(typeAndId) == "0x00000e" ? "0x000065" : "0x000001";
        // Each `[^\n]*\n` uses up the rest of one line, so the id must stand exactly two lines
        // below its type: it has to be the first entry in that type's table.
        const QRegularExpression entry(QString(R"(Entry: ID: %1, [^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: %2,)")
                                               .arg(typeAndId, id));
        EXPECT_TRUE(headers.contains(entry)) << typeAndId;
    }

    const WindowsRun run = wine().runProbe({"resources", player()});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The numeric version has four fields, so the 275 after the plus sign in the text form becomes
    // the fourth. Both forms change with the program's version.
    for (const char *line : {"icon 101: present", "numeric file version: 1.9.223.275", "ProductName: tesk_player",
                             "InternalName: tesk_player", "FileDescription: tesk_player",
                             "OriginalFilename: tesk_player.exe", "FileVersion: 1.9.223+275",
                             "ProductVersion: 1.9.223+275"})
        EXPECT_TRUE(run.output.contains(line)) << line << "\n" << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QRegularExpression(R"(requestedExecutionLevel level="asInvoker")")));
    // With this awareness Windows does not stretch the window itself and sends WM_DPICHANGED when
    // its monitor's DPI changes.
    EXPECT_TRUE(run.output.contains(QRegularExpression(R"(<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>)")));
    // The Windows 10 and 11 compatibility id.
    EXPECT_TRUE(run.output.contains(R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)"));
}

} // namespace
} // namespace tesk::test

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // One prefix for every check: making one takes seconds.
    auto wine = std::make_unique<tesk::test::WineSession>();
    // Set even if the prefix could not be made: each test then fails in SetUp with a clear
    // message. The session lives until main returns, and its destructor stops the Wine server.
    tesk::test::gWine = wine.get();
    const int result = RUN_ALL_TESTS();
    tesk::test::gWine = nullptr;
    return result;
}
