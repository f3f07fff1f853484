/*
 * Loads a piece of QML into a window and watches it through the window's afterAnimating signal,
 * reading positions and transforms at each frame. One check follows a dot round its ring, first at
 * rest and then started; the other looks for items that are turned, scaled or transformed while
 * shown. Both keep the scene drawing by asking for an update each time their wait condition is
 * polled.
 */
#include "support/ring_dot.h"

#include <QImage>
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
#include <vector>

namespace tesk::testing {

namespace {

// The "transform" list has to be read apart, since what it holds does not show in `rotation` or
// `scale`. The cast only serves the list reference's signature; the list is counted, not changed.
bool transformed(const QQuickItem *item)
{
    return item->rotation() != 0 || item->scale() != 1
           || QQmlListReference(const_cast<QQuickItem *>(item), "transform").count() != 0;
}

// Whether `item` or an ancestor up to `ring` is turned, scaled or transformed.
bool drawnUntransformed(const QQuickItem *item, const QQuickItem *ring)
{
    for (; item; item = item->parentItem()) {
        if (transformed(item))
            return false;
        if (item == ring)
            return true;
    }
    // The walk ran out of parents without meeting `ring`, which counts as a failure.
    return false;
}

// Looks by object name first, then by exact width; with several items of that width the last one
// found wins, and with none the result is null.
QQuickItem *dotOf(QQuickItem *ring, const char *name, double dotSize)
{
    if (auto *dot = ring->findChild<QQuickItem *>(QString::fromLatin1(name)))
        return dot;
    QQuickItem *dot = nullptr;
    const QList<QQuickItem *> children = ring->findChildren<QQuickItem *>();
    for (QQuickItem *child : children)
        if (child->width() == dotSize)
            dot = child;
    return dot;
}

// Reports QML errors as a test failure and returns null, on which the callers stop after their
// cast. `engine` must outlive the result.
std::unique_ptr<QObject> create(QQmlEngine &engine, const QByteArray &qml)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> created(component.create());
    EXPECT_TRUE(created) << component.errorString().toStdString();
    return created;
}

} // namespace

void expectDotRunsClockwiseUnturned(const RingDot &c)
{
    SCOPED_TRACE(c.name);
    QQmlEngine engine;
    std::unique_ptr<QObject> created = create(engine, c.qml);
    auto *ring = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(ring);
    QQuickItem *dot = dotOf(ring, c.dotName, c.dotSize);
    ASSERT_TRUE(dot);
    QQuickItem *centre = c.centreName ? ring->findChild<QQuickItem *>(QString::fromLatin1(c.centreName)) : ring;
    ASSERT_TRUE(centre);
    EXPECT_EQ(dot->width(), c.dotSize);
    EXPECT_EQ(dot->height(), c.dotSize);

    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(int(std::ceil(ring->width())), int(std::ceil(ring->height())));
    ring->setParentItem(window.contentItem());
    window.show();
    // The dot's angle clockwise from the top at each frame, as drawn in the window.
    const auto centreOf = [](const QQuickItem *item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    };
    std::vector<double> angles;
    bool onTheRing = true;
    bool untransformed = true;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        const QPointF at = centreOf(dot) - centreOf(centre);
        onTheRing = onTheRing && std::abs(std::hypot(at.x(), at.y()) - c.orbit) < 0.01;
        untransformed = untransformed && drawnUntransformed(dot, ring);
        // Scene y grows downwards, so a dot at the top gives 0 and one at the right gives 90. The
        // loop below carries the angle on past the bottom: after 170, a raw -175 becomes 185,
        // while a small step back, 60 to 50, stays and fails the order check later.
        double angle = std::atan2(at.x(), -at.y()) * 180 / std::numbers::pi;
        // Counted on past a whole turn (a slow machine may draw few frames).
        while (!angles.empty() && angle < angles.back() - 180)
            angle += 360;
        angles.push_back(angle);
    });
    // Stopped, the dot stands at the top of the ring.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // A still scene draws no frames by itself, so each poll asks for one.
        window.update();
        return !angles.empty();
    }, 10000));
    ASSERT_FALSE(angles.empty());
    EXPECT_NEAR(angles.front(), 0, 1e-9);
    // Started, until it has gone a quarter of the way round.
    QObject *runner = ring->property(c.start).isValid() ? static_cast<QObject *>(ring) : dot;
    // Should neither object declare the property, this only adds a dynamic one, nothing starts and
    // the wait below runs out.
    runner->setProperty(c.start, true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.update();
        return angles.back() >= 90;
    }, 10000));
    EXPECT_TRUE(onTheRing);
    EXPECT_TRUE(untransformed);
    for (size_t i = 1; i < angles.size(); ++i)
        EXPECT_GE(angles[i], angles[i - 1]) << "frame " << i;
    if (c.dotColour) {
        // The window draws the frame and the dot's place is read at once, with no
        // animation step between them.
        const QImage shown = window.grabWindow();
        // The pixel holding the dot's centre lies wholly inside the dot.
        const QPointF centre = centreOf(dot);
        // A centre at 30.5, 4.5 lies in pixel 30, 4, hence the rounding down.
        const QPoint at(int(std::floor(centre.x())), int(std::floor(centre.y())));
        EXPECT_EQ(shown.pixel(at), c.dotColour) << "at " << at.x() << "," << at.y();
    }
}

void expectNothingTurnedWhileShown(const QByteArray &qml, int frames)
{
    QQmlEngine engine;
    std::unique_ptr<QObject> created = create(engine, qml);
    auto *root = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(int(root->width()), int(root->height()));
    root->setParentItem(window.contentItem());
    window.show();
    int shown = 0;
    QStringList turned;
    QObject::connect(&window, &QQuickWindow::afterAnimating, &window, [&] {
        ++shown;
        // Listed afresh at each frame, so items created meanwhile are seen too; `root` itself is
        // not in the list.
        const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
        for (const QQuickItem *item : items)
            if (transformed(item) && !turned.contains(QString::fromLatin1(item->metaObject()->className())))
                turned << QString::fromLatin1(item->metaObject()->className());
    });
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.update();
        return shown >= frames;
    }, 10000));
    EXPECT_TRUE(turned.isEmpty()) << turned.join(QStringLiteral(", ")).toStdString();
}

} // namespace tesk::testing
