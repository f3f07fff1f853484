/*
 * Asks a yes/no question and hands the answer to a waiting coroutine. Keys and direct calls both
 * end in answer(), which emits the result once; showConfirmDialog() opens the dialog on the host,
 * waits for that signal and closes it again.
 */
#include "shell/ui/confirm_dialog.h"

namespace tesk {

ConfirmDialogController::ConfirmDialogController(QString title, QString message, QString cancelLabel,
                                                 QString confirmLabel, bool destructive, QObject *parent)
    : DialogController(parent),
      m_title(std::move(title)),
      m_message(std::move(message)),
      m_cancelLabel(std::move(cancelLabel)),
      m_confirmLabel(std::move(confirmLabel)),
      m_destructive(destructive)
{
}

bool ConfirmDialogController::handleKey(const KeyInput &input)
{
    // Key releases, and whatever arrives after the answer, are left unhandled.
    if (m_closed || !input.isDownOrRepeat())
        return false;
    switch (input.action) {
    case KeyInput::Action::Left:
    case KeyInput::Action::Right: {
        // Left and Right pick a fixed side instead of stepping, so a repeated key neither wraps
        // nor emits again.
        const int next = input.action == KeyInput::Action::Left ? 0 : 1;
        if (next != m_index) {
            m_index = next;
            emit indexChanged();
        }
        return true;
    }
    case KeyInput::Action::Ok:
        answer(m_index == 1);
        return true;
    case KeyInput::Action::Back:
        answer(false);
        return true;
    default:
        return true; // a modal question keeps the keys
    }
}

void ConfirmDialogController::answer(bool yes)
{
    if (m_closed)
        return;
    // Set before the signal, so a second answer made while it is being handled is ignored.
    m_closed = true;
    emit answered(yes);
}

QCoro::Task<bool> showConfirmDialog(DialogHost *host, QString title, QString message, QString cancelLabel,
                                    QString confirmLabel, bool destructive)
{
    if (!host)
        co_return false;
    // The coroutine owns the dialog, which lives across the wait and must leave the host before it
    // is destroyed on return.
    auto dialog = std::make_unique<ConfirmDialogController>(std::move(title), std::move(message),
                                                            std::move(cancelLabel), std::move(confirmLabel),
                                                            destructive);
    host->open(dialog.get());
    const bool yes = co_await qCoro(dialog.get(), &ConfirmDialogController::answered);
    host->close(dialog.get());
    co_return yes;
}

} // namespace tesk
