#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tesk::testing {

// Runs the built program (build/stage/tesk_player) in the current X display, with a
// home folder of its own, and drives its window the way a user would: waits for the
// window, reads its geometry, takes screenshots, types keys (xdotool) and closes it
// like a window manager's close button. Tests of every screen build on it: start a
// session, bring the screen up with keys, grab() and check regions of the picture.
//
// Needs an X display (the tests run under xvfb-run) and xdotool.
class PlayerSession {
public:
    // `program` defaults to the staged program of this build.
    explicit PlayerSession(QString program = QString());
    ~PlayerSession();

    static QString stagedProgram();
    // Sets the display's "Xft.dpi" resource, which programs started afterwards read as
    // the screen's DPI; 0 removes it.
    static bool setDisplayDpi(int dpi);
    // Where screenshots are saved for people to look at (build/test-screenshots).
    static QString screenshotDir();

    // Extra environment for the program (before start()).
    void setEnvironment(const QString &name, const QString &value);
    // The program's preference file inside its home folder.
    QString preferencesFile() const;
    // The program's home folder (its configuration, data and cache folders are inside).
    QString homeFolder() const { return m_sharedHome.isEmpty() ? m_home.path() : m_sharedHome; }
    // Runs the program in `other`'s home instead (before start()): a second window on the
    // same profile. `other` must outlive this session.
    void useHomeOf(const PlayerSession &other) { m_sharedHome = other.homeFolder(); }

    bool start(const QStringList &arguments = {});
    // Starts the program and accepts its terms as a user does: once the window has drawn
    // its first frame and the terms gate has read its stored answer (keys sent before
    // that reach no screen). False when a step does not come; output() tells which.
    bool startPastTerms(int windowTimeoutMs = 15000);
    // Seeds the list at `listUrl` as the only, default source (`seedProgram` is the
    // playlist_seed tool), starts past the terms and waits until the index is ready.
    // False when a step does not come; output() tells which.
    bool startOnList(const QString &seedProgram, const QString &listUrl, const QString &name);
    // Runs a tool (e.g. playlist_seed) with the program's home folders, before start();
    // its exit code (-1 when it did not end in 30 s), its error output in `errors`.
    int runInHome(const QString &program, const QStringList &arguments, QString *errors = nullptr) const;
    // Waits until the program's window ("tesk_player") is mapped; its X id, or 0.
    quint32 waitForWindow(int timeoutMs = 15000);
    quint32 window() const { return m_window; }
    // Position and size on the screen, in pixels.
    QRect windowGeometry() const;
    // The window's _NET_WM_WINDOW_OPACITY (1.0 when the property is absent).
    double windowOpacity() const;

    // The window's picture as it is on screen now.
    QImage grab() const;
    // Grabs the window every 100 ms until `ready` holds for the picture (at most
    // `timeoutMs`); the last picture.
    QImage waitForPicture(const std::function<bool(const QImage &)> &ready, int timeoutMs) const;
    // Saves `image` as <screenshotDir>/<name>.png and returns the path.
    static QString save(const QImage &image, const QString &name);

    // Types keys into the window (xdotool key names: Right, Return, Escape, ...).
    bool sendKeys(const QStringList &keys);
    // Types text on the keyboard into the window, character by character.
    bool typeText(const QString &text);
    // Moves the pointer to `point` (window pixels, as grab() shows them) and clicks the
    // left button there, as a mouse user does.
    bool click(const QPoint &point);
    // Asks the window to close, as the window manager's close button does.
    bool requestClose();

    // Waits for the program to end; its exit code, or -1 when it is still running. Under
    // the address sanitizer a wait (not a zero one) also allows for the leak check at exit.
    int waitForExit(int timeoutMs = 10000);
    // Waits until the program's output (standard output and error) contains `text`.
    bool waitForOutput(const QString &text, int timeoutMs = 10000);
    QString output() const;

private:
    QString m_program;
    QTemporaryDir m_home;
    QString m_sharedHome;
    QProcess m_process;
    QStringList m_env;
    mutable QString m_output;
    quint32 m_window = 0;
};

// Share of the pixels in `area` of `image` for which `test` holds (0 for an empty area).
double pixelShare(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test);
// Colour within `tolerance` of `colour` in each channel.
bool nearColour(QRgb pixel, QRgb colour, int tolerance = 24);
// Light, nearly grey pixels: the strokes of white and light-grey text.
bool isLightText(QRgb pixel);
// A colour far from grey: the test pattern's colours, not text or black.
bool isVideoColour(QRgb pixel);

} // namespace tesk::testing
