/*
 * Runs the player as a child process in a home folder of its own and drives it from outside
 * through the X display. start() builds the environment and launches the program; waitForWindow()
 * then stores the X window id that the geometry, picture, key, click and close calls depend on.
 * Keys and clicks go through xdotool, while focus, geometry, opacity and the close request use one
 * shared xcb connection. The program's output is moved into m_output as it is read, and
 * waitForOutput() searches the whole of that text. The free functions at the end judge the pixels
 * of the pictures grab() takes.
 */
#include "support/window/player_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tesk::testing {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's leak check walks the whole heap as the program ends: with the
// 800 MB the sanitizer's program holds after a film played, its end took 16 s on a busy
// machine where it takes well under the callers' 10 s with the check off.
constexpr int kLeakCheckAllowanceMs = 60000;
#else
constexpr int kLeakCheckAllowanceMs = 0;
#endif

// One connection to the test's X display for the window queries.
class XConnection {
public:
    // xcb_connect gives back an object even when the connection fails, so ok() has to ask for the
    // error, and the destructor can disconnect in either case.
    XConnection() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~XConnection() { xcb_disconnect(m_connection); }
    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }
    xcb_connection_t *get() const { return m_connection; }

    // Looks up the number the X server gives `name`. The 0 passed as only_if_exists makes the
    // server create an atom it does not know yet, so XCB_ATOM_NONE comes back only when the
    // request fails. Each call is a round trip to the server.
    xcb_atom_t atom(const char *name) const
    {
        xcb_intern_atom_reply_t *reply =
                xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        // xcb replies are malloc'd and belong to the caller, hence free() and not delete; a null
        // reply is fine here.
        std::free(reply);
        return atom;
    }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

private:
    xcb_connection_t *m_connection;
};

// The connection opens at the first call and stays open until the test program exits, so it keeps
// to the display that DISPLAY named at that first call.
XConnection &x()
{
    static XConnection connection;
    return connection;
}

// Whether the display's input focus is on `window`: keys typed now go to it.
bool hasInputFocus(quint32 window)
{
    if (!x().ok())
        return false;
    xcb_connection_t *c = x().get();
    // A failed query gives a null reply and counts as no focus. The ids must be equal: focus on a
    // child of `window` does not count.
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool focused = reply && reply->focus == window;
    std::free(reply);
    return focused;
}

// Gives the trimmed standard output whatever the exit code was. A program that outlasts
// `timeoutMs` is killed, and what it had printed by then is still returned; one that cannot be
// started gives an empty string, the same as one that prints nothing.
QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

PlayerSession::PlayerSession(QString program) : m_program(program.isEmpty() ? stagedProgram() : std::move(program))
{
    // Standard error joins standard output, so output() and waitForOutput() see log lines from
    // both in one text.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

// A program still running is killed, not asked to close, and gets up to 5 s to go. This happens
// before the members are destroyed, so the temporary home folder is not removed under a live
// program.
PlayerSession::~PlayerSession()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString PlayerSession::stagedProgram()
{
    // TESK_PLAYER points the tests at another program; the path built into the tests holds only
    // while the variable is unset.
    return qEnvironmentVariable("TESK_PLAYER", QStringLiteral(TESK_STAGED_PLAYER));
}

bool PlayerSession::setDisplayDpi(int dpi)
{
    if (!x().ok())
        return false;
    xcb_connection_t *c = x().get();
    const xcb_atom_t resources = x().atom("RESOURCE_MANAGER");
    if (dpi > 0) {
        // For 120 the property becomes the single line "Xft.dpi:", a tab and "120". Replace mode
        // swaps the whole RESOURCE_MANAGER text, so other resources set on the display go with it.
        // The format of 8 bits makes the length a count of bytes.
        const QByteArray value = "Xft.dpi:\t" + QByteArray::number(dpi) + '\n';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, x().root(), resources, XCB_ATOM_STRING, 8, uint32_t(value.size()),
                            value.constData());
    } else {
        xcb_delete_property(c, x().root(), resources);
    }
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: the change is in place
    return true;
}

QString PlayerSession::screenshotDir()
{
    return QStringLiteral(TESK_SCREENSHOT_DIR);
}

void PlayerSession::setEnvironment(const QString &name, const QString &value)
{
    // Kept as "name=value" in the order given, so a name set twice ends with its later value when
    // start() inserts the entries.
    m_env << name + QLatin1Char('=') + value;
}

QString PlayerSession::preferencesFile() const
{
    return QDir(homeFolder()).filePath(QStringLiteral("config/tesk/tesk_player/preferences.json"));
}

bool PlayerSession::start(const QStringList &arguments)
{
    // The program inherits the test's own environment, with the folders below moved into the
    // session's home so it neither reads nor changes the user's files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(homeFolder()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(homeFolder()).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(homeFolder()).filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeFolder());
    // The window queries here speak X, so the program has to be an X client even where another Qt
    // platform would be picked.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Without a session bus of its own the program would start one on the virtual
    // display, and a keyring daemon started by it asks for a password in a window of
    // its own, over the program's. A test that needs the secret store gives its bus.
    if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // These go in last and so override anything set above, the bus address included. The split is
    // at the first '=' only: "A=b=c" sets A to "b=c".
    for (const QString &entry : m_env)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    m_process.setProcessEnvironment(env);
    m_process.start(m_program, arguments);
    // True says that the process runs, not that it has a window; waitForWindow() tells that.
    return m_process.waitForStarted(10000);
}

bool PlayerSession::startPastTerms(int windowTimeoutMs)
{
    // The && chain fixes the order: waitForWindow() must store the window before sendKeys() can
    // aim at it, and the first step that fails ends the chain. Each step has its own time limit,
    // so the limits add up.
    return start() && waitForWindow(windowTimeoutMs) != 0
        && waitForOutput(QStringLiteral("first frame drawn"), 30000)
        && waitForOutput(QStringLiteral("[Tesk][TermsGate] stored answer read; terms shown"), 30000)
        && sendKeys({QStringLiteral("Right"), QStringLiteral("Return")});
}

bool PlayerSession::startOnList(const QString &seedProgram, const QString &listUrl, const QString &name)
{
    QString seedErrors;
    // The seed tool has to finish before the program starts, so that the program finds the list in
    // its home folder. Its error text goes into m_output because output() is where callers look
    // for the failed step.
    if (runInHome(seedProgram, {listUrl, name}, &seedErrors) != 0) {
        m_output += QStringLiteral("seeding the list failed: ") + seedErrors;
        return false;
    }
    return startPastTerms(30000) && waitForOutput(QStringLiteral("LazyIndex ready"), 60000);
}

int PlayerSession::runInHome(const QString &program, const QStringList &arguments, QString *errors) const
{
    // Entries from setEnvironment() and the runtime folder are not passed on here; the tool gets
    // the home, config, data and cache folders.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), homeFolder());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(homeFolder()).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(homeFolder()).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(homeFolder()).filePath(QStringLiteral("cache")));
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    const bool ended = tool.waitForFinished(30000);
    if (errors)
        *errors = QString::fromUtf8(tool.readAllStandardError());
    // A crash, a failed start and a run over 30 s all give -1. A tool still running is killed as
    // `tool` goes out of scope.
    return ended && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Gives up early when the program ends, since no window can come any more. start() must have
// succeeded first, or the loop is skipped and 0 comes back.
quint32 PlayerSession::waitForWindow(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && m_process.state() == QProcess::Running) {
        const QString found = run(QStringLiteral("xdotool"),
                                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^tesk_player$")});
        if (!found.isEmpty()) {
            // xdotool prints one id per line; the first match is kept for all later window calls.
            m_window = found.section(QLatin1Char('\n'), 0, 0).toUInt();
            return m_window;
        }
        QTest::qWait(100); // the step of the poll: the display tells of no window being mapped
    }
    return 0;
}

QRect PlayerSession::windowGeometry() const
{
    if (!m_window || !x().ok())
        return {};
    xcb_connection_t *c = x().get();
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, m_window), nullptr);
    // A window's own geometry is relative to its parent, which may be a window manager's frame.
    // Translating its corner (0, 0) to the root window gives the place on the screen.
    xcb_translate_coordinates_reply_t *origin =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_window, x().root(), 0, 0), nullptr);
    QRect rect;
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return rect;
}

double PlayerSession::windowOpacity() const
{
    if (!m_window || !x().ok())
        return -1;
    xcb_connection_t *c = x().get();
    // Asks for one 32-bit unit from offset 0. An absent property yields length 0, which leaves the
    // opacity at 1.0, while -1 above means there was no window or display to ask. A value of
    // 0x7fffffff reads as about 0.5.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, m_window, x().atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    double opacity = 1.0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        opacity = *static_cast<const quint32 *>(xcb_get_property_value(reply)) / double(0xffffffffu);
    std::free(reply);
    return opacity;
}

QImage PlayerSession::grab() const
{
    const QRect area = windowGeometry();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || area.isEmpty())
        return {};
    // Window 0 stands for the whole screen, cut to the player's rectangle, so anything lying over
    // the player is in the picture too.
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

QImage PlayerSession::waitForPicture(const std::function<bool(const QImage &)> &ready, int timeoutMs) const
{
    QImage picture;
    QElapsedTimer timer;
    timer.start();
    // The grab comes before the time check, so even a zero timeout takes one picture. After a
    // timeout the last picture is returned although `ready` refused it, and it may be null, so
    // callers check it again.
    do {
        picture = grab();
        if (!picture.isNull() && ready(picture))
            return picture;
        QTest::qWait(100); // the step of the poll: a window's picture changes without telling
    } while (timer.elapsed() < timeoutMs);
    return picture;
}

QString PlayerSession::save(const QImage &image, const QString &name)
{
    // Creates the folder and its parents at need; a picture saved under the same name is replaced.
    QDir().mkpath(screenshotDir());
    const QString path = screenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

bool PlayerSession::sendKeys(const QStringList &keys)
{
    if (!m_window)
        return false;
    const QString id = QString::number(m_window);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), id});
    // Keys typed before the focus has moved would go to the window that had it.
    if (!QTest::qWaitFor([this] { return hasInputFocus(m_window); }, 5000))
        return false;
    for (const QString &key : keys) {
        QProcess process;
        // No window is named, so the key goes to whichever window has the focus; the check above
        // is what makes that the player. A failure stops the list, with the earlier keys already
        // sent.
        process.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        if (!process.waitForFinished(5000) || process.exitCode() != 0)
            return false;
        QTest::qWait(120); // one key at a time, as a hand on a remote would
    }
    return true;
}

bool PlayerSession::click(const QPoint &point)
{
    if (!m_window)
        return false;
    QProcess process;
    // One xdotool call moves and clicks, so nothing comes between the two. With --window the point
    // counts from the window's top left corner, as in a grabbed picture.
    process.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_window),
                   QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")});
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

bool PlayerSession::typeText(const QString &text)
{
    if (!m_window)
        return false;
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(m_window)});
    QProcess process;
    // At 40 ms a character, the 30 s allowed below are enough for roughly 750 characters.
    process.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

bool PlayerSession::requestClose()
{
    if (!m_window || !x().ok())
        return false;
    xcb_client_message_event_t event;
    // Clears the fields and padding not set below, as all 32 bytes of the event go to the server.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_window;
    event.type = x().atom("WM_PROTOCOLS");
    event.data.data32[0] = x().atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask the server delivers the message to the client that created the window.
    // True from this method means the request was sent; waitForExit() shows whether the program
    // obeyed.
    xcb_send_event(x().get(), 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // xcb holds requests in a buffer, and nothing here waits for a reply that would push this one
    // out.
    xcb_flush(x().get());
    return true;
}

int PlayerSession::waitForExit(int timeoutMs)
{
    // A zero wait only asks whether the program still runs; a real wait also covers the
    // leak check the address sanitizer makes as the program ends.
    const int wait = timeoutMs > 0 ? timeoutMs + kLeakCheckAllowanceMs : 0;
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(wait))
        return -1;
    // A crash gives -1 as well, the same as a program still running.
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// Searches all output since the start, so text printed before the call matches at once. It cannot
// wait for a second appearance of the same line.
bool PlayerSession::waitForOutput(const QString &text, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (output().contains(text))
            return true;
        // The program may have printed its last lines between the check above and its end, so the
        // output is read once more.
        if (m_process.state() == QProcess::NotRunning)
            return output().contains(text);
        // Returns as soon as output arrives, and after 100 ms at the latest, so the time limit is
        // checked regularly.
        m_process.waitForReadyRead(100);
    }
    return output().contains(text);
}

QString PlayerSession::output() const
{
    // readAll() takes the bytes out of the process, which a const method may not do; m_output is
    // mutable for the same reason. Text read from m_process anywhere else would be lost to
    // waitForOutput().
    auto &process = const_cast<QProcess &>(m_process);
    m_output += QString::fromUtf8(process.readAll());
    return m_output;
}

double pixelShare(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    // The share is of the part inside the image: a 10 by 10 area half outside counts 50 pixels,
    // not 100.
    const QRect clipped = area.intersected(image.rect());
    if (clipped.isEmpty())
        return 0;
    qint64 hits = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            hits += test(image.pixel(x, y)) ? 1 : 0;
    return double(hits) / double(qint64(clipped.width()) * clipped.height());
}

bool nearColour(QRgb pixel, QRgb colour, int tolerance)
{
    // The limit is inclusive: with tolerance 24, a red of 224 matches 200 and 225 does not. Alpha
    // is ignored.
    return qAbs(qRed(pixel) - qRed(colour)) <= tolerance && qAbs(qGreen(pixel) - qGreen(colour)) <= tolerance
            && qAbs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

bool isLightText(QRgb pixel)
{
    // (230, 230, 235) passes with a darkest channel of 230 and a spread of 5; (255, 200, 120) is
    // bright enough but fails with a spread of 135.
    const int lo = qMin(qRed(pixel), qMin(qGreen(pixel), qBlue(pixel)));
    const int hi = qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel)));
    return lo >= 110 && hi - lo <= 40;
}

bool isVideoColour(QRgb pixel)
{
    // (200, 40, 40) passes with a spread of 160, white fails with 0. No pixel passes both this and
    // isLightText(), which allows a spread of 40 at most.
    const int hi = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int lo = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return hi > 120 && hi - lo > 80;
}

} // namespace tesk::testing
