/*
 * Routes remote-control keys by the layer that has the focus: menu, list or body. Back is taken
 * first and follows its own path: an open page, then the exit prompt on the menu, else the
 * controller. Other keys go to the handler of the current layer, which moves the shared
 * TvNavController; the next key is routed by the layer that results. Returning true consumes a
 * key, false lets it travel on.
 */
#include "shell/navigation/tv_dpad_root.h"

#include "shell/navigation/shell_seams.h"
#include "shell/navigation/tv_nav_controller.h"
#include "shell/ui/application_exit.h"
#include "shell/ui/snack_bar_host.h"
#include "shell/ui/safe_ui_feedback.h"

namespace tesk {

using Action = KeyInput::Action;

// The controller and rowsOf are used while keys are handled, so both must be set and the
// controller must live as long as keys arrive.
TvDpadRoot::TvDpadRoot(TvNavController *controller, RowsOf rowsOf, QObject *parent)
    : KeyController(parent), m_controller(controller), m_rowsOf(std::move(rowsOf))
{
}

bool TvDpadRoot::handleKey(const KeyInput &input)
{
    // Every Back event is consumed, but only the press acts, so holding the key does not run back
    // through several layers.
    if (input.action == Action::Back) {
        if (input.isDown())
            handleBackIntent();
        return true;
    }
    if (!input.isDownOrRepeat())
        return false;
    switch (m_controller->layer()) {
    case TvNavLayer::menu:
        return menuKeys(input);
    case TvNavLayer::list:
        return listKeys(input);
    case TvNavLayer::body:
        return bodyKeys(input);
    }
    return false;
}

bool TvDpadRoot::menuKeys(const KeyInput &input)
{
    switch (input.action) {
    case Action::Up:
        m_controller->moveMenuUp();
        return true;
    case Action::Down:
        m_controller->moveMenuDown();
        return true;
    case Action::Right:
    case Action::Ok:
        if (input.isRepeat())
            return input.action == Action::Right; // a held Right is swallowed, a held OK travels on
        m_controller->enterContent(m_rowsOf(m_controller->focusedType()));
        return true;
    case Action::Left:
        return true;
    default:
        return false;
    }
}

bool TvDpadRoot::listKeys(const KeyInput &input)
{
    switch (input.action) {
    case Action::Up:
    case Action::Down: {
        // Counted anew on each press, since the rows of the open section can change between
        // presses.
        const int rowCount = int(m_rowsOf(m_controller->openType()).size());
        // With three rows, Down at 2 gives 3 and Up at 0 gives -1, and both are refused below;
        // with no rows every target is.
        const int target = m_controller->listIndex() + (input.action == Action::Down ? 1 : -1);
        // No wrapping: at either end the row stays and the key is still consumed.
        if (target >= 0 && target < rowCount && target != m_controller->listIndex())
            m_controller->setListIndex(target);
        return true;
    }
    case Action::Right:
    case Action::Ok:
        if (input.isRepeat())
            return input.action == Action::Right;
        m_controller->enterBody();
        return true;
    case Action::Left:
        // Repeats of a Left that has just left the body arrive here and are swallowed, so one hold
        // does not run on to the menu.
        if (input.isDown())
            m_controller->exitToMenu();
        return true;
    default:
        return false;
    }
}

bool TvDpadRoot::bodyKeys(const KeyInput &input)
{
    switch (m_controller->openType()) {
    case ContentType::settings:
    case ContentType::home:
    case ContentType::search:
    case ContentType::weather:
    case ContentType::refresh:
        return false; // those panels handle all their keys themselves
    default:
        break;
    }
    if (input.action != Action::Left && input.action != Action::Up)
        return false;
    if (input.isRepeat())
        return true;
    // With a list column and the panels hidden, the first press only reveals them and a later one
    // goes to the list. Without a list column the way out is the menu.
    if (!m_controller->showChromePanels() && m_controller->openHasListColumn())
        m_controller->revealChrome();
    else if (m_controller->openHasListColumn())
        m_controller->exitToList();
    else
        m_controller->exitToMenu();
    return true;
}

void TvDpadRoot::handleBackIntent()
{
    // A page over the shell takes Back first, leaving the layer beneath as it was.
    if (ShellSeams::canPopPage()) {
        ShellSeams::popPage();
        return;
    }
    if (m_controller->layer() == TvNavLayer::menu) {
        if (m_backExit.shouldExit())
            ApplicationExit::request();
        else
            showSafeSnackBar(m_snackBars);
        return;
    }
    m_controller->handleBack();
}

} // namespace tesk
