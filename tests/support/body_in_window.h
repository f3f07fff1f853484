#pragma once

#include "shell/navigation/tv_nav_controller.h"
#include "platform/storage/secure_store.h"
#include "support/scoped_preferences.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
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

    // Creates the view at `address`, shows the window and gives the view the focus; the
    // component's error text when it cannot be made, else an empty text.
    QString mount(const QUrl &address, QObject *nav, const QVariant &groupId);
};

// A page standing above the shell over the whole window, as the root's pages do, with
// the keys (it counts those it gets in its property "keys"); null with the reason in
// `error` when it cannot be made.
std::unique_ptr<QQuickItem> pageAbove(QQmlEngine &engine, QQuickWindow &window, QString *error);

// A nav of two menu rows, the first a section of `type` (the second home), standing in
// that section's body.
std::unique_ptr<TvNavController> navInBodyOf(ContentType type);

// What a section body test runs against: its own preferences, an in-memory secret
// store and a private section cache folder, put back when it ends.
struct BodyTestStores {
    BodyTestStores();
    ~BodyTestStores();
    BodyTestStores(const BodyTestStores &) = delete;
    BodyTestStores &operator=(const BodyTestStores &) = delete;

    ScopedPreferences preferences;
    InMemorySecureStore secrets;
    QTemporaryDir cacheDir;
};

// The first visible item under `root` (in the visual tree, hidden branches skipped)
// whose object name is `name`, or null.
QQuickItem *visibleNamed(QQuickItem *root, const QString &name);

// The items under `root` whose object name is `name`, hidden ones too (a list view's
// delegates waiting for reuse are alive).
int aliveNamed(const QQuickItem *root, const QString &name);

} // namespace tesk::testing
