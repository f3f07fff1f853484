#pragma once

// The program's shell drawn in a bench window before a screen opens there: a screen
// meets a window whose shell and home screen have drawn already (their types, glyphs
// and drawing states), as after the program's start-up.

#include "shell/app/app_shell.h"
#include "shell/navigation/shell_seams.h"
#include "screens/home/home_billboard_panel.h"
#include "screen_window.h"
#include "shell/section_body_panel.h"
#include "shell/view_url.h"
#include "support/loaded_shell.h"

#include <QKeyEvent>
#include <QQmlComponent>
#include <QTimer>

#include <memory>

namespace tesk::bench {

// AppShell.qml over what the index holds, with the home screen (HomeBillboard.qml)
// registered as the program registers it. The sections of the screen under measurement
// are not registered: their body stays the shell's placeholder until the bench mounts it.
class ShellInWindow {
public:
    // Shows the shell in `screen` until the home screen shows its slides and they have
    // drawn for a while (its pictures fade in), then moves the menu to the section of
    // `type` and into its list column, as a user's keys do, and lets that draw. False
    // (with the reason in `error`) when the shell cannot be built or never gets there.
    bool show(ScreenWindow &screen, ContentType type, QString *error)
    {
        m_services = AppShell::services();
        m_seams = ShellSeams::services();
        AppShell::services().findLoader = [this](QObject *) { return &m_loader; };
        AppShell::services().probeSources = [] { return std::make_shared<testing::OneDefaultListProbe>(QStringLiteral("bench")); };
        AppShell::services().findLanguage = [] { return nullptr; };
        AppShell::services().findSnackBars = [] { return nullptr; };
        ShellSeams::plugIndexRows();
        SectionBodyPanel::registerBody(ContentType::home, viewUrl(u"Tesk.Screens", u"HomeBillboard"));

        QQmlComponent component(&screen.engine, viewUrl(u"Tesk.Shell", u"AppShell"));
        m_view.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!m_view) {
            *error = component.errorString();
            return false;
        }
        if (!screen.window.isVisible())
            screen.window.show();
        m_view->setParentItem(screen.window.contentItem());
        m_view->setSize(screen.window.size());
        m_view->forceActiveFocus();
        m_shell = m_view->property("screen").value<AppShell *>();

        if (!until([this] { return home() && home()->view() == QLatin1String("content"); })) {
            *error = QStringLiteral("the home screen never showed its slides");
            return false;
        }
        frames(screen, 90); // about three seconds of the home screen
        // The greeting over the shell (shown when the profile becomes active) is gone
        // before a user's keys move on.
        const QQuickItem *greeting = m_view->findChild<QQuickItem *>(QStringLiteral("welcomeSplash"));
        if (!until([greeting] { return !greeting->isVisible(); })) {
            *error = QStringLiteral("the greeting never went");
            return false;
        }
        for (int presses = 0; m_shell->nav()->focusedType() != type; ++presses) {
            if (presses > m_shell->nav()->sectionCount()) {
                *error = QStringLiteral("no menu row leads to the section");
                return false;
            }
            key(screen, Qt::Key_Down);
        }
        key(screen, Qt::Key_Right);
        if (!until([this, type] {
                return m_shell->nav()->layerNumber() == 1 && m_shell->nav()->openType() == type
                       && m_shell->listRows()->rowCount() > 0;
            })) {
            *error = QStringLiteral("the section's list column never showed");
            return false;
        }
        frames(screen, 10);
        return true;
    }

    ~ShellInWindow()
    {
        m_view.reset();
        AppShell::services() = m_services;
        ShellSeams::services() = m_seams;
    }

    // Where the shell lays out the body of the open section, in the window.
    QRectF bodyArea() const
    {
        const QQuickItem *body = m_view->findChild<QQuickItem *>(QStringLiteral("sectionBody"));
        return QRectF(body->mapToScene(QPointF(0, 0)), body->size());
    }

private:
    HomeBillboardPanel *home() const { return m_view->findChild<HomeBillboardPanel *>(); }

    // Runs the event loop until `reached` holds; false after 20 s.
    static bool until(const std::function<bool()> &reached)
    {
        QElapsedTimer limit;
        limit.start();
        QTimer wake;
        wake.start(10);
        while (!reached()) {
            if (limit.elapsed() > 20'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    // `count` frames drawn and shown.
    static void frames(ScreenWindow &screen, int count) { drawFrames(screen.window, count); }
    static void key(ScreenWindow &screen, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen.window, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&screen.window, &release);
        frames(screen, 3);
    }

    AppShell::Services m_services;
    ShellSeams::Services m_seams;
    testing::LoadedListLoader m_loader{nullptr};
    std::unique_ptr<QQuickItem> m_view;
    AppShell *m_shell = nullptr;
};

} // namespace tesk::bench
