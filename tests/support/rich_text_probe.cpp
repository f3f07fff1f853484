/*
 * Builds a QML Text from a source string, puts the image address into its markup and hangs the
 * item in the caller's scene.
 */
#include "support/rich_text_probe.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace tesk::testing {

std::unique_ptr<QObject> richTextShowingImage(QQmlEngine &engine, QQuickItem *parent, const QUrl &image)
{
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1\">' }")
                              .arg(image.toString())
                              .toUtf8(),
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    auto *item = qobject_cast<QQuickItem *>(created.get());
    if (!item)
        return nullptr;
    // This sets the visual parent only; the returned pointer still owns the item.
    item->setParentItem(parent);
    return created;
}

} // namespace tesk::testing
