#pragma once

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariant>

#include <memory>

namespace tesk::testing {

// A section body (a QML view with `nav` and `groupId`) shown in a 1280 × 720 window of
// its own engine, built as the application builds it: asynchronous parts between the
// window's frames.
struct BodyInWindow {
    QQuickWindow window;
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> view;

    // Creates the view of `qmlUrl`, shows the window and gives the view the focus; the
    // component's error text when it cannot be made, else an empty text.
    QString mount(const QString &qmlUrl, QObject *nav, const QVariant &groupId);
};

// The first visible item under `root` (in the visual tree, hidden branches skipped)
// whose object name is `name`, or null.
QQuickItem *visibleNamed(QQuickItem *root, const QString &name);

} // namespace tesk::testing
