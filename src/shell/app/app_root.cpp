#include "shell/app/app_root.h"

#include "shell/app/root_services.h"
#include "shell/app/terms_gate_controller.h"
#include "platform/debug/debug_log.h"
#include "platform/i18n/language_controller.h"
#include "platform/async/async.h"
#include "platform/preferences/preferences.h"
#include "platform/memory/return_freed_memory.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/dialog_host.h"
#include "shell/ui/left_screens_release.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/image_provider.h"
#include "playlist/loader/playlist_loader.h"
#include "shell/view_url.h"

#include <QJSEngine>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

// Generated with the QML module; referencing it keeps the module's registration in
// programs that link the shell's static library without whole-archive (the tests).
void qml_register_types_Tesk_Shell();

namespace tesk {

namespace {
AppRoot *g_instance = nullptr;
}

AppRoot::AppRoot(QObject *parent)
    : QObject(parent),
      m_services(RootServices::build()),
      m_gate(new TermsGateController(this)),
      m_dialogs(new DialogHost(this)),
      m_snackBars(new SnackBarHost(this)),
      m_pages(new PageHost(this))
{
    // After the playlist providers: the language controller, made at its first lookup
    // (in English) and then switched to the stored language without waiting for it.
    m_services.append(ServiceList().ownedByRoot<LanguageController>(
            QStringLiteral("language controller"), ServiceList::Creation::AtFirstLookup, [](QObject *root) {
                auto *controller = new LanguageController(Preferences::instance(), root);
                detach(controller->init(), "language controller: init");
                return controller;
            }));
    m_services.attach(this);
    g_instance = this;
    // The shell makes the first lookup of the language controller when it opens, after
    // the terms: the stored language is in force from the shell's first screen on. The
    // shell's first lookup of the playlist loader makes it (so the active playlist
    // loads once the terms are accepted).
    // Closing the window ends the event loop with pages still open: close them, so a
    // film's page writes its watch position, and give such writes a bounded time.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        while (PageController *top = m_pages->top())
            m_pages->pop(top);
        ApplicationExit::finishWorkBeforeQuit(kQuitWorkBoundMs);
    });
    connect(m_gate, &TermsGateController::stateChanged, this, [this] {
        if (m_gate->state() == TermsGateController::State::Accepted)
            m_services.find<LanguageController>();
    });
}

AppRoot::~AppRoot()
{
    if (g_instance == this)
        g_instance = nullptr;
    if (m_engine)
        setReleaseBeforeTrim({});
    delete m_rootItem;
    delete m_engine;
}

AppRoot *AppRoot::instance()
{
    return g_instance;
}

AppRoot *AppRoot::create(QQmlEngine *, QJSEngine *)
{
    if (g_instance)
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

QUrl AppRoot::rootViewUrl()
{
    return viewUrl(u"Tesk.Shell", u"TeskApp");
}

bool AppRoot::show(QQuickWindow *window)
{
    if (!window || m_engine)
        return false;
    [[maybe_unused]] volatile auto keepRegistration = &qml_register_types_Tesk_Shell;
    // The toolkit's own texts stay in US English; the product translates its own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    m_engine = new QQmlEngine;
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Views built asynchronously (Loader.asynchronous, item views' new delegates) are
    // built in slices between this window's frames; an engine without a controller
    // would build them whole in one turn.
    m_engine->setIncubationController(window->incubationController());
    m_engine->addImageProvider(QLatin1String(ImageProvider::kProviderId), new ImageProvider);

    QQmlComponent component(m_engine, rootViewUrl());
    QObject *created = component.isReady() ? component.create() : nullptr;
    auto *item = qobject_cast<QQuickItem *>(created);
    if (!item) {
        DebugLog::unhandledError(QStringLiteral("the root view cannot be loaded: ") + component.errorString());
        delete created;
        return false;
    }
    m_rootItem = item;
    item->setParentItem(window->contentItem());
    item->setSize(window->contentItem()->size());
    connect(window->contentItem(), &QQuickItem::widthChanged, item,
            [item, window] { item->setWidth(window->contentItem()->width()); });
    connect(window->contentItem(), &QQuickItem::heightChanged, item,
            [item, window] { item->setHeight(window->contentItem()->height()); });
    window->setColor(QColor(0xFF05070D));
    // After a change of section the heap is trimmed once the old screen has gone; what
    // the engine and the window still keep of it goes first.
    setReleaseBeforeTrim([engine = QPointer<QQmlEngine>(m_engine), target = QPointer<QQuickWindow>(window)] {
        releaseLeftScreens(engine, target);
    });
    item->forceActiveFocus();
    m_gate->start();
    return true;
}

} // namespace tesk
