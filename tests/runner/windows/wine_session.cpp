/*
 * Runs Windows programs under Wine in a prefix of their own and collects what they leave behind.
 * The constructor makes the prefix in a temporary folder and sets one registry value, and the
 * session is ready only if both succeed. Player and helper share one path: settings become
 * environment variables, the program runs to its end, and only then is its log read. The two free
 * functions search that log by whole lines.
 */
#include "wine_session.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace tesk::test {

namespace {

QProcessEnvironment wineEnvironment(const QString &prefix)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEPREFIX", prefix);
    environment.insert("WINEDEBUG", "-all");
    // Wine never offers to install its .NET and HTML engines.
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    // Command lines reach Windows programs through the locale's character set.
    environment.insert("LANG", "C.UTF-8");
    // LC_ALL outranks LANG and the other LC_ variables, so a value inherited from the system would
    // otherwise win.
    environment.insert("LC_ALL", "C.UTF-8");
    return environment;
}

// Waits without a time limit. A program that does not start or that crashes gives -1, which no
// caller can mistake for success.
int runToEnd(QProcess &process)
{
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

WineSession::WineSession()
{
    if (!_folder.isValid())
        return;
    QProcess boot;
    boot.setProgram(TESK_WINE64);
    boot.setArguments({"wineboot", "--init"});
    boot.setProcessEnvironment(wineEnvironment(_folder.filePath("prefix")));
    boot.setProcessChannelMode(QProcess::ForwardedChannels);
    if (runToEnd(boot) != 0)
        return;
    // Without a window manager in the virtual display, Wine would wait two seconds for one
    // each time a shown window closes.
    boot.setArguments({"reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"});
    _ready = runToEnd(boot) == 0;
}

WineSession::~WineSession()
{
    // Ends this prefix's Wine server (and anything still running in it), nothing else.
    QProcess stop;
    stop.setProgram(TESK_WINESERVER);
    stop.setArguments({"-k"});
    stop.setProcessEnvironment(wineEnvironment(_folder.filePath("prefix")));
    runToEnd(stop);
    // -k asks the server to stop and -w waits until it has. The folder is removed after this
    // destructor's body, so nothing may still be writing to it.
    stop.setArguments({"-w"});
    runToEnd(stop);
}

QString WineSession::windowsPath(const QString &path)
{
    // Wine's drive Z: is the Linux root.
    return "Z:" + QString(path).replace('/', '\\');
}

WindowsRun WineSession::runPlayer(const QStringList &arguments, const QMap<QString, QString> &engineSettings)
{
    return run(TESK_WINDOWS_PLAYER, arguments, engineSettings);
}

WindowsRun WineSession::runProbe(const QStringList &arguments, const QMap<QString, QString> &engineSettings)
{
    return run(TESK_WINDOWS_PROBE, arguments, engineSettings);
}

WindowsRun WineSession::run(const QString &program, const QStringList &arguments,
                            const QMap<QString, QString> &settings)
{
    // A new name for each run, starting at engine-1.log: a program that writes no log yields an
    // empty list, not the lines of the run before.
    const QString logPath = _folder.filePath(QString("engine-%1.log").arg(++_runs));
    QProcessEnvironment environment = wineEnvironment(_folder.filePath("prefix"));
    environment.insert("TESK_TEST_ENGINE_LOG", windowsPath(logPath));
    for (auto setting = settings.begin(); setting != settings.end(); ++setting)
        environment.insert("TESK_TEST_ENGINE_" + setting.key(), setting.value());

    QProcess process;
    process.setProgram(TESK_WINE64);
    process.setArguments(QStringList{program} + arguments);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    WindowsRun result;
    result.exitCode = runToEnd(process);
    result.output = QString::fromUtf8(process.readAllStandardOutput());

    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
        result.log = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    return result;
}

QStringList linesFrom(const QStringList &log, const QString &from)
{
    const qsizetype start = log.indexOf(from);
    return start < 0 ? QStringList{} : log.mid(start);
}

bool inOrder(const QStringList &log, const QStringList &expected)
{
    qsizetype position = 0;
    for (const QString &line : expected) {
        position = log.indexOf(line, position);
        if (position < 0)
            return false;
        // Steps past the match, so a line expected twice must occur twice: {"a", "a"} is not found
        // in {"a", "b"}.
        ++position;
    }
    return true;
}

} // namespace tesk::test
