/*
 * Runs the single-choice dialog's highlight and reports its result. Keys, choose() and dismiss()
 * all end in finish(), which lets only the first result through.
 */
#include "shell/ui/dpad_option_dialog.h"

namespace tesk {

DPadOptionDialogController::DPadOptionDialogController(QString title, QStringList labels, int initialIndex,
                                                       QObject *parent)
    : DialogController(parent), m_title(std::move(title)), m_labels(std::move(labels))
{
    m_index = initialIndex >= 0 && initialIndex < m_labels.size() ? initialIndex : 0;
}

bool DPadOptionDialogController::handleKey(const KeyInput &input)
{
    if (m_closed || !input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Up:
        if (m_index > 0) {
            --m_index;
            emit indexChanged();
        }
        return true;
    case KeyInput::Action::Down:
        // With no labels the limit is -1, so the highlight stays at 0.
        if (m_index < m_labels.size() - 1) {
            ++m_index;
            emit indexChanged();
        }
        return true;
    case KeyInput::Action::Ok:
        finish(m_index);
        return true;
    case KeyInput::Action::Back:
        finish(-1);
        return true;
    default:
        // Other keys are reported as unhandled, unlike in the confirm dialog, which keeps them.
        return false;
    }
}

void DPadOptionDialogController::choose(int index)
{
    // A position outside the list is ignored and the dialog stays open.
    if (index >= 0 && index < m_labels.size())
        finish(index);
}

void DPadOptionDialogController::dismiss()
{
    finish(-1);
}

void DPadOptionDialogController::finish(int index)
{
    if (m_closed)
        return;
    m_closed = true;
    emit closed(index);
}

} // namespace tesk
