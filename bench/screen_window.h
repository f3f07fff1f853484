#pragma once

// A screen's view in a window of its own, built as the application builds it, for the
// benchmarks that measure a screen opening and taking keys.

#include "bench_program.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>

#include <memory>

namespace tesk::bench {

struct ScreenWindow {
    QQuickWindow window;
    QQmlEngine engine;
    // Where mount() puts a view, in the window: the whole window when empty (a screen
    // inside the shell's body is given the body's place).
    QRectF area;

    // The window shows with the first view put in it (a mount timed from its start
    // includes the window's showing, as a screen opened in a new window would).
    ScreenWindow()
    {
        window.resize(1280, 720);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // As in the application: asynchronous parts are built between the window's frames.
        engine.setIncubationController(window.incubationController());
    }

    // The screen opens inside a running application, whose window already draws the
    // shell (its imports loaded, its text drawn): a stand-in for the shell showing
    // `label` draws one frame first.
    void showShellStandIn(const QByteArray &label)
    {
        showWindow();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tesk.Shell\n"
                          "Rectangle { color: \"black\"; Text { text: \"" + label
                                  + "\"; font.family: Theme.fontFamily } }",
                          QUrl());
        std::unique_ptr<QQuickItem> shell(qobject_cast<QQuickItem *>(component.create()));
        shell->setParentItem(window.contentItem());
        drawFrames(window, 1);
    }

    // Builds the view at `url` with `properties` set before it completes and puts it in
    // the window, full size, with the keys. Null when it cannot be built (the reason in
    // `error`).
    std::unique_ptr<QQuickItem> mount(const QUrl &url, const QVariantMap &properties, QString *error = nullptr)
    {
        showWindow();
        QQmlComponent component(&engine, url);
        std::unique_ptr<QObject> created(component.beginCreate(engine.rootContext()));
        std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(created.get()));
        if (!view) {
            if (error)
                *error = component.errorString();
            return nullptr;
        }
        created.release();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            view->setProperty(it.key().toUtf8().constData(), it.value());
        component.completeCreate();
        view->setParentItem(window.contentItem());
        if (area.isEmpty()) {
            view->setSize(QSizeF(1280, 720));
        } else {
            view->setPosition(area.topLeft());
            view->setSize(area.size());
        }
        view->forceActiveFocus();
        return view;
    }

private:
    void showWindow()
    {
        if (!window.isVisible())
            window.show();
    }
};

} // namespace tesk::bench
