#pragma once

#include "shell/navigation/back_exit_controller.h"
#include "shell/navigation/section_list_groups.h"
#include "shell/ui/key_controller.h"
#include "shell/ui/snack_bar_host.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tesk {

class SnackBarHost;
class TvNavController;

// The shell's topmost key handler: every key no deeper element took arrives here. In
// the menu and the list column it moves the navigation controller itself; in the body
// it only catches Left and Up that the section's panel lets through at its edges. It
// owns the double-Back exit rule. Ignored keys travel on to the toolkit.
class TvDpadRoot : public KeyController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the shell")
public:
    // The rows of a kind's list column (only their group ids matter here).
    using RowsOf = std::function<ListColumnRows(ContentType)>;

    TvDpadRoot(TvNavController *controller, RowsOf rowsOf, QObject *parent = nullptr);

    // Where the exit hint is shown; none only writes a debug line.
    void setSnackBarHost(SnackBarHost *host) { m_snackBars = host; }

    bool handleKey(const KeyInput &input) override;

    // The Back request: pop a page over the shell, else the double-Back rule in the
    // menu, else one step back on the controller. Also what the platform's back
    // request runs.
    Q_INVOKABLE void handleBackIntent();

private:
    bool menuKeys(const KeyInput &input);
    bool listKeys(const KeyInput &input);
    bool bodyKeys(const KeyInput &input);

    TvNavController *m_controller;
    RowsOf m_rowsOf;
    QPointer<SnackBarHost> m_snackBars;
    BackExitController m_backExit;
};

} // namespace tesk
