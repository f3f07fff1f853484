// One Wine prefix in a temporary folder, shared by every check of a test run: the
// Windows program and the test helper run in it with the test engine's settings, and
// each run hands back its exit code, its output and the test engine's call log.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tesk::test {

struct WindowsRun {
    int exitCode = -1;
    QString output;
    QStringList log;
};

class WineSession {
public:
    WineSession();
    ~WineSession();

    bool ready() const { return _ready; }

    // tesk_player.exe with these arguments and test engine settings (the names after
    // "TESK_TEST_ENGINE_", e.g. {"SCRIPT", "close"}).
    WindowsRun runPlayer(const QStringList &arguments, const QMap<QString, QString> &engineSettings = {});
    // The test helper; the engine settings reach a program it starts.
    WindowsRun runProbe(const QStringList &arguments, const QMap<QString, QString> &engineSettings = {});

    // A file of the Linux side as Windows programs in the prefix name it.
    static QString windowsPath(const QString &path);

private:
    WindowsRun run(const QString &program, const QStringList &arguments, const QMap<QString, QString> &settings);

    QTemporaryDir _folder;
    bool _ready = false;
    int _runs = 0;
};

// The lines of the log from the first one equal to `from`, or nothing.
QStringList linesFrom(const QStringList &log, const QString &from);
// Whether `expected` appears in the log in this order, other lines between allowed.
bool inOrder(const QStringList &log, const QStringList &expected);

} // namespace tesk::test
