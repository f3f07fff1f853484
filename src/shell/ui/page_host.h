#pragma once

#include "shell/ui/key_controller.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "platform/async/async.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tesk {

// A full-screen page's controller: the screen's state and keys, and the QML view that
// draws it, named by URL (the view gets the controller as its `controller` property).
// A page may refuse to close: a close request (Back, the shell's Back, a sleep timer)
// goes through allowPop(), which can peel a layer of the page instead and say no.
class PageController : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the page controllers")
    Q_PROPERTY(QUrl view READ view CONSTANT)
public:
    using KeyController::KeyController;

    virtual QUrl view() const = 0;
    // Asked before the page is popped by a request; false keeps it open.
    virtual bool allowPop() { return true; }

signals:
    // The page wants to be closed (asks the host, which still calls allowPop()).
    void closeRequested();
    // The page decided to close without asking (pops at once).
    void closeNow();
};

// The pages of a PageHost as list rows, bottom first, for PageLayer's Repeater: a push
// inserts one row and a pop removes one, so the views of the pages below are kept (a
// view rebuilt under a page would lose its state, a VOD page its video).
class PageStackModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PageRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(PageController *page);
    void remove(PageController *page);

private:
    QList<PageController *> m_pages;
};

// The root's stack of full-screen pages, drawn by PageLayer.qml above the current
// screen and below the dialogs, topmost last. Only the topmost page takes keys. The
// host does not own the pages: whoever pushes one keeps it alive until it is popped
// (pushPage does).
class PageHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application root")
    Q_PROPERTY(tesk::PageController *top READ top NOTIFY topChanged)
    Q_PROPERTY(int count READ count NOTIFY topChanged)
    Q_PROPERTY(QList<QObject *> pages READ pageObjects NOTIFY topChanged)
    Q_PROPERTY(QAbstractItemModel *pageModel READ pageModel CONSTANT)
public:
    using QObject::QObject;

    void push(PageController *page);
    // Removes `page` wherever it is in the stack; emits popped(page).
    void pop(PageController *page);

    // Asks the topmost page to close; it may refuse. True when a page was popped.
    Q_INVOKABLE bool requestPop();
    // Whether a page is open that a Back could close (the shell asks before its own Back).
    Q_INVOKABLE bool canPop() const { return top() != nullptr; }

    PageController *top() const;
    int count() const;
    QList<QObject *> pageObjects() const;
    QAbstractItemModel *pageModel() const { return m_model; }

    // Completes once `page` has left the stack (at once when it is not on it). The
    // waiter is resumed from the event loop, not inside the pop.
    QCoro::Task<> untilPopped(PageController *page);

signals:
    void topChanged();
    void popped(tesk::PageController *page);

private:
    using Closing = std::shared_ptr<detail::SharedOutcome<void>>;
    void finish(PageController *page);

    QList<QPointer<PageController>> m_pages;
    PageStackModel *m_model = new PageStackModel(this);
    QHash<PageController *, Closing> m_closing;
};

// Pushes `page` on `host` and completes once it has been popped (by a request it
// allowed, by itself, or because it was destroyed). The page is kept alive by the
// caller until then.
QCoro::Task<> pushPage(PageHost *host, PageController *page);

} // namespace tesk
