#include "support/body_in_window.h"

#include <QQmlComponent>
#include <QUrl>

namespace tesk::testing {

QString BodyInWindow::mount(const QString &qmlUrl, QObject *nav, const QVariant &groupId)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(&engine, QUrl(qmlUrl));
    view.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
    if (!view)
        return component.errorString().isEmpty() ? QStringLiteral("not a visual item") : component.errorString();
    view->setProperty("nav", QVariant::fromValue(nav));
    view->setProperty("groupId", groupId);
    component.completeCreate();
    window.resize(1280, 720);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1280, 720));
    window.show();
    view->forceActiveFocus();
    return QString();
}

QQuickItem *visibleNamed(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = visibleNamed(child, name))
            return found;
    }
    return nullptr;
}

} // namespace tesk::testing
