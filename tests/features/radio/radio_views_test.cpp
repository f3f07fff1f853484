// The radio views and the root's snack bar with a station name that carries markup:
// every text showing it is plain text, so the markup is shown, not rendered, and its
// <img> is never fetched (a rich-text control beside them does fetch its own).
#include "core/ui/snack_bar_host.h"
#include "support/loopback_server.h"
#include "support/rich_text_probe.h"
#include "support/wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

// Generated with the QML modules; referencing them keeps their types registered here.
void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Screens();

namespace tesk {
namespace {

TEST(RadioViews, NamesFromPlaylistsAreShownAsPlainText)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepScreens = &qml_register_types_Tesk_Screens;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    testing::LoopbackServer server;
    server.on("GET", QStringLiteral("/t.png"), testing::Reply{});
    server.on("GET", QStringLiteral("/control.png"), testing::Reply{});
    const QString marked = QStringLiteral("<b>Radio</b> <img src=\"%1\">").arg(server.url(QStringLiteral("/t.png")).toString());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    SnackBarHost snacks;
    snacks.show(QStringLiteral("★ Añadido a Favoritos: ") + marked, 2000);
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Tesk.Shell\nimport Tesk.Screens\n"
                                 "Item {\n"
                                 "  width: 1280; height: 720\n"
                                 "  property string marked\n"
                                 "  property var host\n"
                                 "  Column {\n"
                                 "    width: parent.width\n"
                                 "    RadioCard { width: 160; height: 118; name: marked; initial: 'R' }\n"
                                 "    RadioNowPlayingBar { width: 1280; name: marked; group: marked }\n"
                                 "  }\n"
                                 "  SnackBar { host: parent.host }\n"
                                 "}\n"),
                      QUrl());
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
            {{QStringLiteral("marked"), marked}, {QStringLiteral("host"), QVariant::fromValue(&snacks)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *root = qobject_cast<QQuickItem *>(created.get());
    QQuickWindow window;
    window.resize(1280, 720);
    root->setParentItem(window.contentItem());
    window.show();
    (void)window.grabWindow(); // lays out and draws every text once

    int shown = 0;
    for (QQuickItem *item : root->findChildren<QQuickItem *>()) {
        if (!item->inherits("QQuickText") || !item->property("text").toString().contains(QStringLiteral("<img")))
            continue;
        ++shown;
        EXPECT_EQ(item->property("textFormat").toInt(), 0) << "Text.PlainText: " << qPrintable(item->property("text").toString());
    }
    EXPECT_EQ(shown, 4) << "card name, bar name and group, snack";

    // A rich text drawn after them fetches its image: once that request is in, the
    // views' image would have been asked for too.
    std::unique_ptr<QObject> controlText =
            testing::richTextShowingImage(engine, window.contentItem(), server.url(QStringLiteral("/control.png")));
    ASSERT_TRUE(controlText);
    (void)window.grabWindow();
    ASSERT_TRUE(testing::pumpUntil([&] { return !server.requestsTo(QStringLiteral("/control.png")).isEmpty(); }));
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/t.png")).isEmpty());
}

} // namespace
} // namespace tesk
