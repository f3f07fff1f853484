// The busy rings' dot runs clockwise round the ring's centre from its top, moved along
// its path: neither it nor anything above it in the ring is turned or scaled, so it is
// drawn together with the ring rather than in a drawing state of its own.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

// Generated with the QML module; referencing it keeps its types registered here.
void qml_register_types_Tesk_Shell();

namespace {

struct RingCase {
    const char *name;
    const char *qml; // the ring, stopped, with the dot named "dot"
    double orbit;     // from the ring's centre to the dot's
    double dotSize;
};

// Whether `item` or an ancestor up to `ring` is turned, scaled or transformed.
bool drawnUntransformed(const QQuickItem *item, const QQuickItem *ring)
{
    for (; item; item = item->parentItem()) {
        if (item->rotation() != 0 || item->scale() != 1
            || QQmlListReference(const_cast<QQuickItem *>(item), "transform").count() != 0)
            return false;
        if (item == ring)
            return true;
    }
    return false;
}

} // namespace

TEST(TeskSpinner, TheDotRunsClockwiseRoundTheRingMovedNotTurned)
{
    [[maybe_unused]] volatile auto keepShell = &qml_register_types_Tesk_Shell;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const RingCase cases[] = {
            // The spinner of the settings pages and lists: the dot a quarter of its size
            // beyond the ring's top.
            {"spinner", "import QtQuick\nimport Tesk.Shell\nTeskSpinner { size: 36; running: false }", 16, 8},
            // The films and series screens' loading ring and their cards' lookup ring.
            {"loading ring",
             "import QtQuick\nimport Tesk.Shell\nItem { width: 36; height: 36\n"
             "  TeskSpinnerDot { objectName: \"dot\"; orbit: 16; running: false } }",
             16, 8},
            {"card ring",
             "import QtQuick\nimport Tesk.Shell\nItem { width: 22; height: 22\n"
             "  TeskSpinnerDot { objectName: \"dot\"; width: 6; orbit: 10; running: false } }",
             10, 6},
    };
    for (const RingCase &c : cases) {
        SCOPED_TRACE(c.name);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(c.qml, QUrl());
        std::unique_ptr<QObject> created(component.create());
        ASSERT_TRUE(created) << component.errorString().toStdString();
        auto *ring = qobject_cast<QQuickItem *>(created.get());
        QQuickItem *dot = ring->findChild<QQuickItem *>(QStringLiteral("dot"));
        if (!dot) {
            // TeskSpinner's dot: the child of the ring's size given.
            const QList<QQuickItem *> children = ring->findChildren<QQuickItem *>();
            for (QQuickItem *child : children)
                if (child->width() == c.dotSize)
                    dot = child;
        }
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->width(), c.dotSize);
        EXPECT_EQ(dot->height(), c.dotSize);

        QQuickWindow window;
        window.resize(int(ring->width()), int(ring->height()));
        ring->setParentItem(window.contentItem());
        window.show();
        // The dot's angle clockwise from the top at each frame.
        const QPointF centre(ring->width() / 2, ring->height() / 2);
        std::vector<double> angles;
        bool onTheRing = true;
        bool untransformed = true;
        QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
            const QPointF at = dot->mapToItem(ring, QPointF(dot->width() / 2, dot->height() / 2)) - centre;
            onTheRing = onTheRing && std::abs(std::hypot(at.x(), at.y()) - c.orbit) < 0.01;
            untransformed = untransformed && drawnUntransformed(dot, ring);
            double angle = std::atan2(at.x(), -at.y()) * 180 / std::numbers::pi;
            // Counted on past a whole turn (a slow machine may draw few frames).
            while (!angles.empty() && angle < angles.back() - 180)
                angle += 360;
            angles.push_back(angle);
        });
        // Stopped, the dot stands at the top of the ring.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            window.update();
            return !angles.empty();
        }, 10000));
        ASSERT_FALSE(angles.empty());
        EXPECT_NEAR(angles.front(), 0, 1e-9);
        // Running, until it has gone a quarter of the way round.
        QObject *runner = ring->property("running").isValid() ? static_cast<QObject *>(ring) : dot;
        runner->setProperty("running", true);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            window.update();
            return angles.back() >= 90;
        }, 10000));
        EXPECT_TRUE(onTheRing);
        EXPECT_TRUE(untransformed);
        for (size_t i = 1; i < angles.size(); ++i)
            EXPECT_GE(angles[i], angles[i - 1]) << "frame " << i;
    }
}
