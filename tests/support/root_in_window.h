#pragma once

#include "shell/app/app_shell.h"
#include "shell/app/app_root.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

namespace tesk::testing {

// Header-only: the test kit does not link the application; the test programs that use this do.

// The application's root in a 1280 × 720 window on the display, as the program shows it,
// for the tests that read the real views and type keys on the window.
class RootInWindow {
public:
    // Builds and shows the root; false when its view cannot be made or the window is never
    // exposed (or, with `waitActive`, never takes the keyboard).
    bool open(bool waitActive = true)
    {
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(1280, 720);
        m_root = new AppRoot(m_window.get());
        if (!m_root->show(m_window.get()))
            return false;
        m_window->show();
        m_window->requestActivate();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return false;
        return !waitActive || QTest::qWaitForWindowActive(m_window.get());
    }
    // Closes the window and the root with it.
    void close() { m_window.reset(); }

    // The shell once it lists its sections and `ready` holds (15 s at most), else null.
    AppShell *waitForShell(const std::function<bool(AppShell *)> &ready = {}) const
    {
        AppShell *shell = nullptr;
        const bool shown = QTest::qWaitFor(
                [&] {
                    QQuickItem *item = find("appShell");
                    shell = item ? item->property("screen").value<AppShell *>() : nullptr;
                    return shell && shell->sections()->count() > 0 && (!ready || ready(shell));
                },
                15000);
        return shown ? shell : nullptr;
    }
    // The first item under the root named `name`, shown or not.
    QQuickItem *find(const char *name) const
    {
        return m_root->rootItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QTest::keyClick(m_window.get(), Qt::Key(key), modifiers);
    }
    // Whether the keyboard focus lies inside the item named `name`.
    bool focusInside(const char *name) const
    {
        for (QQuickItem *item = m_window->activeFocusItem(); item; item = item->parentItem())
            if (item->objectName() == QLatin1String(name))
                return true;
        return false;
    }
    // A picture for people to look at, when TESK_SHOTS names a folder.
    void saveShot(const char *name) const
    {
        if (qEnvironmentVariableIsSet("TESK_SHOTS"))
            m_window->grabWindow().save(qEnvironmentVariable("TESK_SHOTS") + QLatin1Char('/') + QLatin1String(name) + ".png");
    }

    QQuickWindow *window() const { return m_window.get(); }
    AppRoot *root() const { return m_root; }

private:
    std::unique_ptr<QQuickWindow> m_window;
    AppRoot *m_root = nullptr; // the window's child
};

} // namespace tesk::testing
