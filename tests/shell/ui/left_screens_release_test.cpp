#include "shell/ui/left_screens_release.h"

#include "support/log_capture.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QPointer>
#include <QQmlEngine>

#include <gtest/gtest.h>

using namespace tesk;
using tesk::testing::LogCapture;

namespace {

// An object of a screen that went, which only the scripts still held (as a list row's
// model object is): nothing refers to it any more, yet it lives until the engine
// collects.
QPointer<QObject> objectOnlyScriptsHeld(QQmlEngine &engine)
{
    auto *object = new QObject;
    QJSEngine::setObjectOwnership(object, QJSEngine::JavaScriptOwnership);
    QJSValue list = engine.newArray(1);
    list.setProperty(0, engine.newQObject(object));
    return object;
}

TEST(LeftScreensRelease, WhatOnlyScriptsHeldGoesAndTheTimeIsLogged)
{
    QQmlEngine engine;
    const QPointer<QObject> left = objectOnlyScriptsHeld(engine);
    ASSERT_FALSE(left.isNull());
    LogCapture::clear();

    releaseLeftScreens(&engine, nullptr);
    // The engine hands what it collected to deleteLater(); outside an event loop's run
    // those deletions are sent here.
    EXPECT_TRUE(tesk::testing::pumpUntil([&left] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return left.isNull();
    }))
            << "the object only scripts held is still alive";
    EXPECT_EQ(LogCapture::linesContaining(QStringLiteral("[Tesk][Memory] released the left screens' views in ")).size(),
              1);

    // Without an engine or a window there is nothing to release, and nothing fails.
    releaseLeftScreens(nullptr, nullptr);
    LogCapture::clear();
}

} // namespace
