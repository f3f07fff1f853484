/*
 * Runs a modal notice from opening to dismissal: showErrorNotice() owns the controller, opens it
 * on the host and waits for dismissed(), which the keys or the view trigger through dismiss().
 */
#include "screens/detail/error_notice_dialog.h"

#include <QCoro/QCoroSignal>

#include <memory>

namespace tesk {

ErrorNoticeDialogController::ErrorNoticeDialogController(QString title, QString message, QString buttonLabel,
                                                         QObject *parent)
    : DialogController(parent),
      m_title(std::move(title)),
      m_message(std::move(message)),
      m_buttonLabel(std::move(buttonLabel))
{
}

bool ErrorNoticeDialogController::handleKey(const KeyInput &input)
{
    // Key releases, and all keys once the notice is closed, are reported as not handled.
    if (m_closed || !input.isDownOrRepeat())
        return false;
    if (input.action == KeyInput::Action::Ok || input.action == KeyInput::Action::Back)
        dismiss();
    return true; // a modal notice keeps the keys
}

void ErrorNoticeDialogController::dismiss()
{
    if (m_closed)
        return;
    // Set before the signal, so a repeated OK or a call from a slot cannot emit it twice.
    m_closed = true;
    emit dismissed();
}

QCoro::Task<> showErrorNotice(DialogHost *host, QString title, QString message, QString buttonLabel)
{
    if (!host)
        co_return;
    auto dialog = std::make_unique<ErrorNoticeDialogController>(std::move(title), std::move(message),
                                                                std::move(buttonLabel));
    host->open(dialog.get());
    co_await qCoro(dialog.get(), &ErrorNoticeDialogController::dismissed);
    // The host has to let go of the dialog before the unique_ptr destroys it on return.
    host->close(dialog.get());
}

} // namespace tesk
