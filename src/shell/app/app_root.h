#pragma once

#include "shell/ui/page_host.h"
#include "shell/app/service_list.h"
#include "shell/app/terms_gate_controller.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/snack_bar_host.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace tesk {

// The application root: made once by the start sequence, it holds the app-wide
// services (RootServices plus the language controller), the dialog and
// snack-bar hosts every screen shows through, the stack of full-screen pages, and the
// terms gate, and it loads the root view (TeskApp.qml) into the program's window. QML sees it as the singleton `App`.
class AppRoot : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(tesk::TermsGateController *gate READ gate CONSTANT)
    Q_PROPERTY(tesk::DialogHost *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(tesk::SnackBarHost *snackBars READ snackBars CONSTANT)
    Q_PROPERTY(tesk::PageHost *pages READ pages CONSTANT)
public:
    // How long the program waits, as it ends, for the work of the pages it closes.
    static constexpr int kQuitWorkBoundMs = 3000;
    static inline const QString kTitle = QStringLiteral("Tesk Player");

    // No default constructor: QML would use it to make a second root instead of create().
    explicit AppRoot(QObject *parent);
    ~AppRoot() override;

    // The root of this process, or nullptr before the start sequence made it.
    static AppRoot *instance();
    static AppRoot *create(QQmlEngine *, QJSEngine *);

    // Builds the QML engine and shows the root view in `window`; starts the terms gate.
    // Returns false (and logs) when the root view cannot be loaded.
    bool show(QQuickWindow *window);

    QString title() const { return kTitle; }
    TermsGateController *gate() const { return m_gate; }
    DialogHost *dialogs() const { return m_dialogs; }
    SnackBarHost *snackBars() const { return m_snackBars; }
    PageHost *pages() const { return m_pages; }
    ServiceList &services() { return m_services; }
    QQmlEngine *engine() const { return m_engine; }
    QQuickItem *rootItem() const { return m_rootItem; }

    // Where the root view is compiled into the program.
    static QUrl rootViewUrl();

private:
    ServiceList m_services;
    TermsGateController *m_gate;
    DialogHost *m_dialogs;
    SnackBarHost *m_snackBars;
    PageHost *m_pages;
    QQmlEngine *m_engine = nullptr;
    QPointer<QQuickItem> m_rootItem;
};

} // namespace tesk
