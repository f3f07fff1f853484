/*
 * Sets up what a section body test needs: the view in a focused window, a page to cover it, a nav
 * already inside the body, and stores swapped in for the process-wide ones. Two searches of the
 * visual tree then let a test look at what was built.
 */
#include "support/body_in_window.h"

#include "playlist/index/lazy_section_cache.h"

#include <QQmlComponent>
#include <QUrl>

namespace tesk::testing {

// Creation is split in two so that `nav` and `groupId` are set before the view's bindings and
// completion handlers run. A failure returns before the window is shown.
QString BodyInWindow::mount(const QUrl &address, QObject *nav, const QVariant &groupId)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(&engine, address);
    view.reset(qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext())));
    // No error text here means the component was made but its root is not a QQuickItem.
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

std::unique_ptr<QQuickItem> pageAbove(QQmlEngine &engine, QQuickWindow &window, QString *error)
{
    QQmlComponent component(&engine);
    // Accepting each key press it gets keeps the key from going on to its parent items.
    component.setData(R"(
        import QtQuick
        FocusScope {
            property int keys: 0
            Keys.onPressed: (event) => { keys++; event.accepted = true }
        })", QUrl(QStringLiteral("qrc:/page_above.qml")));
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
    if (!page) {
        *error = component.errorString();
        return nullptr;
    }
    // This sets only the visual parent; the caller's pointer owns the page.
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(window.width(), window.height()));
    page->setZ(10);
    page->forceActiveFocus();
    return page;
}

std::unique_ptr<TvNavController> navInBodyOf(ContentType type)
{
    auto nav = std::make_unique<TvNavController>(0, 2, [type](int i) { return i == 0 ? type : ContentType::home; });
    nav->configureMenu({0, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    nav->enterContent();
    nav->enterBody();
    return nav;
}

BodyTestStores::BodyTestStores()
{
    SecureStore::setInstance(&secrets);
    LazySectionCache::setDirectory(cacheDir.path());
}

// Runs before the members are destroyed, so neither static setting still refers to `secrets` or
// `cacheDir` once they go.
BodyTestStores::~BodyTestStores()
{
    LazySectionCache::setDirectory(QString());
    SecureStore::setInstance(nullptr);
}

// Depth first: a child is tested before its own children, and those before its next sibling.
// `root` itself is not tested.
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

// A match is searched too, so one match inside another counts 2.
int aliveNamed(const QQuickItem *root, const QString &name)
{
    int count = 0;
    const QList<QQuickItem *> children = root->childItems();
    for (const QQuickItem *child : children)
        count += (child->objectName() == name ? 1 : 0) + aliveNamed(child, name);
    return count;
}

} // namespace tesk::testing
