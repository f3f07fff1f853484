// A poster and the hero's blurred backdrop show a picture that has loaded at full
// opacity from its first frame, under a colour that fades out over it: the picture is
// never drawn blended while it fades in and opaque afterwards.
#include "shell/ui/image_provider.h"
#include "support/loopback_server.h"
#include "support/one_colour_png.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Generated with the QML modules; referencing them keeps their types registered here.
void qml_register_types_Tesk_Shell();
void qml_register_types_Tesk_Metadata();

using namespace tesk;

namespace {

struct FadeCase {
    const char *name;
    const char *qml; // "%1" is the picture's address
    const char *picture;
    const char *cover;
    const char *coverColour;
};

// The item's opacity as drawn: its own times every ancestor's.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// Whether `above` is drawn over `below`, two children of one item.
bool drawnOver(const QQuickItem *above, const QQuickItem *below)
{
    if (above->z() != below->z())
        return above->z() > below->z();
    const QList<QQuickItem *> siblings = above->parentItem()->childItems();
    return siblings.indexOf(const_cast<QQuickItem *>(above)) > siblings.indexOf(const_cast<QQuickItem *>(below));
}

struct Frame {
    qreal picture = 0;
    qreal cover = 0;
};

} // namespace

TEST(PictureFade, APictureIsDrawnWholeFromItsFirstFrameUnderAColourThatFadesOut)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    [[maybe_unused]] volatile auto keepMetadata = &qml_register_types_Tesk_Metadata;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tesk::testing::LoopbackServer server;
    const QByteArray png = tesk::testing::oneColourPng(QSize(60, 90), 0xFFC85028, QImage::Format_RGB32);
    server.setFallback([png](const tesk::testing::RecordedRequest &) { return tesk::testing::Reply::withBody(png, "image/png"); });

    const FadeCase cases[] = {
            {"poster", "import QtQuick\nimport Tesk.Shell\nTeskPoster { width: 150; height: 220; url: \"%1\" }",
             "posterImage", "posterPlaceholder", "#1a1d29"},
            {"blurred backdrop",
             "import QtQuick\nimport Tesk.Metadata\n"
             "TeskBlurredBackdrop { width: 640; height: 360; url: \"%1\"; fadeFrom: \"#0a0c12\" }",
             "blurredBackdropImage", "blurredBackdropCover", "#0a0c12"},
    };
    int n = 0;
    for (const FadeCase &c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider);
        QQmlComponent component(&engine);
        const QString address = server.baseUrl() + QStringLiteral("/picture%1.png").arg(++n);
        component.setData(QString::fromLatin1(c.qml).arg(address).toUtf8(), QUrl());
        std::unique_ptr<QObject> created(component.create());
        ASSERT_TRUE(created) << component.errorString().toStdString();
        auto *root = qobject_cast<QQuickItem *>(created.get());
        auto *picture = root->findChild<QQuickItem *>(QLatin1String(c.picture));
        auto *cover = root->findChild<QQuickItem *>(QLatin1String(c.cover));
        ASSERT_TRUE(picture && cover);
        EXPECT_EQ(cover->property("color").value<QColor>(), QColor(QLatin1String(c.coverColour)));
        EXPECT_TRUE(drawnOver(cover, picture));

        // Every frame drawn once the picture is ready.
        std::vector<Frame> frames;
        QQuickWindow window;
        window.resize(int(root->width()), int(root->height()));
        root->setParentItem(window.contentItem());
        QObject::connect(&window, &QQuickWindow::afterRendering, &window, [&] {
            if (created && picture->property("status").toInt() == 1) // Image.Ready
                frames.push_back({drawnOpacity(picture), cover->isVisible() ? drawnOpacity(cover) : 0});
        }, Qt::DirectConnection);
        window.show();
        // Until the picture shows alone, whole.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            window.update();
            return !frames.empty() && frames.back().cover == 0 && frames.back().picture == 1;
        }, 10000));
        ASSERT_FALSE(frames.empty());
        for (const Frame &frame : frames)
            EXPECT_EQ(frame.picture, 1);
        // The first frame with the picture still shows the cover, which then fades.
        EXPECT_GT(frames.front().cover, 0);
        EXPECT_FALSE(cover->isVisible());

        // The item goes while the window still draws: the scene graph frees the texture of
        // a picture it stopped drawing at its next frame, and a window closed first would
        // never draw that frame.
        created.reset();
        int swaps = 0;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swaps; });
        window.update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return swaps > 0; }, 10000));
    }
}
