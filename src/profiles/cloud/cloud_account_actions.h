#pragma once

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace tesk {

class DialogHost;
class PageHost;
class SnackBarHost;

// Where the settings screen's account actions show themselves, and the screen itself
// (the actions go on only while it is still shown).
struct CloudAccountContext {
    QPointer<DialogHost> dialogs;
    QPointer<SnackBarHost> snackBars;
    QPointer<PageHost> pages;
    QPointer<QObject> screen;
};

// The settings' sign-out (`switchAccount` false) and account switch (true): a
// confirmation ("Cancelar" focused), then the session of this device ends and a short
// note says so; a switch then opens the sign-in screen and says "Cuenta conectada."
// after a sign-in. Texts shown as written.
QCoro::Task<> signOutCloud(CloudAccountContext context, bool switchAccount);

// The sign-in screen from the settings; true after a sign-in.
QCoro::Task<bool> signInCloud(CloudAccountContext context);

} // namespace tesk
